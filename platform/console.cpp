// Standard output and standard error over their file descriptors, unbuffered, so a line is
// out before the program goes on (or ends).
#include "platform/console.h"

#include <cerrno>
#include <unistd.h>

namespace {

void WriteAll(int fd, const std::string& text)
{
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
}

} // namespace

void Plat_WriteStandardOutput(const std::string& text)
{
    WriteAll(STDOUT_FILENO, text);
}

void Plat_WriteStandardError(const std::string& text)
{
    WriteAll(STDERR_FILENO, text);
}
