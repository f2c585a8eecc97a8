// dlopen with RTLD_NOW, so a library lacking something it needs fails here and not at its
// first call.
#include "platform/library.h"

#include <dlfcn.h>

PlatLibrary::~PlatLibrary()
{
    Close();
}

PlatLibrary::PlatLibrary(PlatLibrary&& other) noexcept
    : handle_(other.handle_), error_(std::move(other.error_))
{
    other.handle_ = nullptr;
}

PlatLibrary& PlatLibrary::operator=(PlatLibrary&& other) noexcept
{
    if (this != &other) {
        Close();
        handle_ = other.handle_;
        error_ = std::move(other.error_);
        other.handle_ = nullptr;
    }
    return *this;
}

bool PlatLibrary::Open(const std::string& path)
{
    // A name without "/" would be looked for on the library path instead.
    return Load((path.find('/') == std::string::npos ? "./" + path : path).c_str());
}

bool PlatLibrary::OpenInstalled(const std::string& soname)
{
    return Load(soname.c_str());
}

bool PlatLibrary::Load(const char* name)
{
    Close();
    error_.clear();
    handle_ = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* why = ::dlerror();
        error_ = why ? why : "cannot load";
    }
    return handle_ != nullptr;
}

void PlatLibrary::Close()
{
    if (handle_) ::dlclose(handle_);
    handle_ = nullptr;
}

void* PlatLibrary::Symbol(const char* name) const
{
    if (!handle_ || !name) return nullptr;
    return ::dlsym(handle_, name);
}
