// A picture file held in memory, reached through the preload source as a game file would
// be: the tests, fuzz targets and benchmarks decode through the engine's own reader without
// touching the disk. Group 3, row 0 is taken for the object's life and given back after.
#pragma once
#include "foundation/file_source.h"
#include "imagefiles/picture.h"

#include <string>

namespace imgtest {

class MemoryFile {
public:
    MemoryFile(const std::string& bytes, uint8_t type) : bytes_(bytes)
    {
        saved_ = g_preloadRows[GROUP][0];
        savedCount_ = g_preloadCount[GROUP];
        g_preloadRows[GROUP][0] = PreloadRow{name_, static_cast<int32_t>(bytes_.size()), type,
                                             reinterpret_cast<uint8_t*>(bytes_.data())};
        g_preloadCount[GROUP] = 1;
    }
    ~MemoryFile()
    {
        g_preloadRows[GROUP][0] = saved_;
        g_preloadCount[GROUP] = savedCount_;
    }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    // A locator as the file sources leave it for this file.
    FileLocator Locator() const
    {
        FileLocator loc;
        loc.found = FOUND_PRELOAD;
        loc.type = static_cast<uint8_t>(g_preloadRows[GROUP][0].type);
        loc.preloadGroup = GROUP;
        loc.preloadRow = 0;
        return loc;
    }
    const char* Name() const { return name_; }

    // Decodes through the type's decoder alone (no transparent-colour pass); its result.
    int Decode(ImgPicture* picture) const
    {
        FileLocator loc = Locator();
        return g_imgDecoders[loc.type](&loc, picture, name_);
    }
    // Decodes through the dispatch, as a picture load does; 0 or -1.
    int Load(ImgPicture* picture, const char* commandName = "lay") const
    {
        FileLocator loc = Locator();
        return Img_DecodePicture(&loc, picture, name_, commandName);
    }

private:
    static constexpr int GROUP = PRELOAD_GROUPS - 1;
    std::string bytes_;
    char name_[16] = "test\\picture";
    PreloadRow saved_{};
    int32_t savedCount_ = 0;
};

} // namespace imgtest
