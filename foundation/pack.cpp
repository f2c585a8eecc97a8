// The pack survey: finds the packs of the game folder and its "pac" folder, registers them
// (update packs last, in number order) and builds the hash-sorted index over all entries.
// Every header field and every table entry is checked against the file before it is used.
// Folders are listed in case-insensitive name order, so packs register in the same order
// on every file system. Each pack keeps the real path it was found at, so later opens need
// no name resolution and do not depend on the current folder.
#include "foundation/err.h"
#include "foundation/pack_internal.h"
#include "foundation/scramble.h"
#include "foundation/str.h"
#include "include/app_paths.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "platform/text_codec.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <new>
#include <numeric>
#include <unordered_map>

std::string g_packNames[PACK_MAX_PACKS];
std::string g_packFiles[PACK_MAX_PACKS];
int g_packCount = 0;
int g_packEntryCount = 0;
std::vector<uint32_t> g_packHashes;
std::vector<int32_t> g_packOfEntry;
std::vector<int64_t> g_packEntryPos;
uint8_t g_packDuplicates = 0;
PackPath g_updatePacks[PACK_UPDATE_SLOTS];
uint8_t g_dataInPacks = 0;

namespace {

// Entry counts as registered; the survey holds each pack to its count.
uint32_t s_packEntries[PACK_MAX_PACKS];

constexpr char SURVEY_FAILED[] = "パックファイルの調査に失敗しました。";
constexpr char CONFIG_NAME[] = "kvbin\\kvcfg.kbn";

uint32_t LoadU32(const uint8_t* p)
{
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

int SurveyFailed()
{
    Msg_Box("", SURVEY_FAILED);
    return -1;
}

bool EqualNoCase(const std::string& a, const char* b)
{
    return Pack_NamesEqual(a.data(), a.size(), b, std::strlen(b));
}

// 1..9 for "update1" .. "update9" followed by `suffix`, ignoring case; else 0.
int UpdateNumber(const std::string& name, const char* suffix)
{
    static constexpr char STEM[] = "update";
    size_t stem = sizeof STEM - 1;
    if (name.size() != stem + 1 + std::strlen(suffix)) return 0;
    if (!EqualNoCase(name.substr(0, stem), STEM) || !EqualNoCase(name.substr(stem + 1), suffix)) return 0;
    char digit = name[stem];
    return digit >= '1' && digit <= '9' ? digit - '0' : 0;
}

// The file name of an engine path without its extension is "update1" .. "update9".
bool IsUpdatePack(const std::string& enginePath)
{
    std::string file(enginePath.size() + 1, '\0');
    Str_FileNamePart(file.data(), enginePath.c_str()); // a trail byte may look like "\"
    file.resize(std::strlen(file.c_str()));
    size_t dot = file.find_last_of('.');
    if (dot != std::string::npos) file.resize(dot);
    return UpdateNumber(file, "") != 0;
}

// The folder's entries in case-insensitive order (the order the game's own platform lists
// them in); an unreadable folder lists as empty.
std::vector<PlatFolderEntry> ListFolder(const std::string& realFolder)
{
    std::vector<PlatFolderEntry> items = Plat_ListFolder(realFolder);
    auto key = [](const std::string& s) {
        std::string k = s;
        for (char& c : k)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return k;
    };
    std::sort(items.begin(), items.end(), [&](const PlatFolderEntry& a, const PlatFolderEntry& b) {
        std::string ka = key(a.name), kb = key(b.name);
        return ka != kb ? ka < kb : a.name < b.name;
    });
    return items;
}

// Index rows while the survey builds them: rows with equal hash are found through `byHash`.
struct RowBuilder {
    std::unordered_multimap<uint32_t, int> byHash;
    int rows = 0;

    void Add(uint32_t hash, int pack, int64_t position)
    {
        g_packHashes[rows] = hash;
        g_packOfEntry[rows] = pack;
        g_packEntryPos[rows] = position;
        byHash.emplace(hash, rows);
        ++rows;
    }

    // Gives row `row` a hash no lookup of its name can meet.
    void Hide(int row)
    {
        uint32_t hash = g_packHashes[row];
        auto range = byHash.equal_range(hash);
        for (auto it = range.first; it != range.second; ++it) {
            if (it->second == row) {
                byHash.erase(it);
                break;
            }
        }
        g_packHashes[row] = hash == 0 ? 1 : 0;
        byHash.emplace(g_packHashes[row], row);
    }
};

// The plain name of an earlier row, read from its pack (or from the table in hand when it
// belongs to the pack being surveyed); -1 after a report.
int EarlierRowName(int row, int currentPack, const uint8_t* table, char* name)
{
    int pack = g_packOfEntry[row];
    int64_t position = g_packEntryPos[row];
    if (pack == currentPack) {
        const uint8_t* p = table + (position - PACK_HEADER_SIZE);
        int length = g_nameLengthMap[255 - p[0]];
        Pack_UninvertName(name, p + 1, static_cast<size_t>(length));
        return length;
    }
    PackHandle h;
    if (Pack_Open(&h, g_packFiles[pack].c_str()) != 0) {
        Err_Reportf(ERR_PACK_OPEN, 0, g_packNames[pack].c_str());
        return -1;
    }
    uint8_t type;
    int length = Pack_ReadEntryName(&h, position, name, &type);
    if (length < 0) return SurveyFailed();
    return length;
}

// Adds the rows of one pack; 0 or -1 after a report.
int SurveyPack(int pack, RowBuilder& rows)
{
    PackHandle h;
    if (Pack_Open(&h, g_packFiles[pack].c_str()) != 0) {
        Err_Reportf(ERR_PACK_OPEN, 1, g_packNames[pack].c_str());
        return -1;
    }
    uint8_t header[PACK_HEADER_SIZE];
    if (!Pack_Read(&h, header, sizeof header)) return SurveyFailed();
    uint32_t count = LoadU32(header + 8);
    uint32_t tableSize = LoadU32(header + 12);
    if (count != s_packEntries[pack] || tableSize > static_cast<uint64_t>(h.length - PACK_HEADER_SIZE))
        return SurveyFailed();
    std::unique_ptr<uint8_t[]> table(new (std::nothrow) uint8_t[static_cast<size_t>(tableSize) + 1]);
    if (!table) {
        Err_Report(ERR_NO_MEMORY, 1);
        return -1;
    }
    if (!Pack_Read(&h, table.get(), tableSize)) return SurveyFailed();
    Pack_Close(&h);

    bool update = IsUpdatePack(g_packNames[pack]);
    uint64_t offset = 0; // in the table; the entry sits at PACK_HEADER_SIZE + offset
    for (uint32_t e = 0; e < count; ++e) {
        if (tableSize - offset < 5) return SurveyFailed();
        const uint8_t* p = table.get() + offset;
        uint32_t hash = LoadU32(p);
        size_t length = g_nameLengthMap[255 - p[4]];
        if (tableSize - offset < PACK_ENTRY_FIXED_SIZE + length) return SurveyFailed();
        char name[PACK_NAME_MAX + 1];
        Pack_UninvertName(name, p + 5, length);
        if (Pack_NamesEqual(name, length, CONFIG_NAME, sizeof CONFIG_NAME - 1)) g_dataInPacks = 1;

        std::vector<int> sameHash;
        auto range = rows.byHash.equal_range(hash);
        for (auto it = range.first; it != range.second; ++it) sameHash.push_back(it->second);
        for (int earlier : sameHash) {
            g_packDuplicates = 1;
            char earlierName[PACK_NAME_MAX + 1];
            int earlierLength = EarlierRowName(earlier, pack, table.get(), earlierName);
            if (earlierLength < 0) return -1;
            if (!Pack_NamesEqual(name, length, earlierName, static_cast<size_t>(earlierLength))) continue;
            if (!update) {
                Err_Reportf(ERR_PACK_DUPLICATE, 0, name);
                return -1;
            }
            rows.Hide(earlier);
        }
        rows.Add(hash, pack, PACK_HEADER_SIZE + static_cast<int64_t>(offset) + 4);
        offset += PACK_ENTRY_FIXED_SIZE + length;
    }
    return 0;
}

void SortRows()
{
    std::vector<int> order(g_packHashes.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [](int a, int b) { return g_packHashes[a] < g_packHashes[b]; });
    std::vector<uint32_t> hashes(order.size());
    std::vector<int32_t> packs(order.size());
    std::vector<int64_t> positions(order.size());
    for (size_t i = 0; i < order.size(); ++i) {
        hashes[i] = g_packHashes[order[i]];
        packs[i] = g_packOfEntry[order[i]];
        positions[i] = g_packEntryPos[order[i]];
    }
    g_packHashes.swap(hashes);
    g_packOfEntry.swap(packs);
    g_packEntryPos.swap(positions);
}

} // namespace

void Pack_ResetIndex()
{
    for (int i = 0; i < PACK_MAX_PACKS; ++i) {
        g_packNames[i].clear();
        g_packFiles[i].clear();
        s_packEntries[i] = 0;
    }
    for (auto& slot : g_updatePacks) slot = PackPath{};
    g_packCount = 0;
    g_packEntryCount = 0;
    g_packHashes.clear();
    g_packOfEntry.clear();
    g_packEntryPos.clear();
    g_packDuplicates = 0;
}

int Pack_Register(const PackPath& path)
{
    PackHandle h;
    if (Pack_Open(&h, path.file.c_str()) != 0) {
        Err_Reportf(ERR_PACK_OPEN, 1, path.name.c_str());
        return -2;
    }
    uint8_t header[PACK_HEADER_SIZE];
    size_t got = static_cast<size_t>(std::min<int64_t>(h.length, PACK_HEADER_SIZE));
    bool read = Pack_Read(&h, header, got);
    Pack_Close(&h);
    if (!read) return SurveyFailed();
    // Not a pack at all: other files may carry the extension.
    if (got < sizeof PACK_MAGIC || std::memcmp(header, PACK_MAGIC, sizeof PACK_MAGIC) != 0) return 0;
    if (got < PACK_HEADER_SIZE) return SurveyFailed();

    if (g_packCount >= PACK_MAX_PACKS) {
        Err_Reportf(ERR_PACK_COUNT, 1, PACK_MAX_PACKS);
        return -1;
    }
    if (LoadU32(header + 4) < PACK_MIN_VERSION) {
        Err_Reportf(ERR_PACK_VERSION, 1, path.name.c_str());
        return -1;
    }
    uint32_t count = LoadU32(header + 8);
    if (static_cast<uint64_t>(g_packEntryCount) + count > PACK_MAX_ENTRIES) {
        Err_Reportf(ERR_PACK_ENTRIES, 1, PACK_MAX_ENTRIES);
        return -1;
    }
    g_packEntryCount += static_cast<int>(count);
    g_packNames[g_packCount] = path.name;
    g_packFiles[g_packCount] = path.file;
    s_packEntries[g_packCount] = count;
    ++g_packCount;
    return 0;
}

int Pack_ScanFolders(int depthLimit, const char* startFolder)
{
    struct Folder {
        std::string name; // engine form, "\" separators
        std::string file; // real path
        int depth;
    };
    // Packs keep absolute paths, so later opens do not depend on the current folder.
    std::string start = startFolder;
    if (!start.empty() && start[0] != '/') {
        const std::string here = Plat_CurrentFolder();
        if (!here.empty()) start = here + "/" + start;
    }
    std::deque<Folder> queue{{startFolder, start, 1}};
    int queued = 1;
    while (!queue.empty()) {
        Folder folder = std::move(queue.front());
        queue.pop_front();
        for (const PlatFolderEntry& item : ListFolder(folder.file)) {
            if (item.name == "." || item.name == "..") continue;
            if (item.folder) {
                if (folder.depth > depthLimit || !EqualNoCase(item.name, "pac")) continue;
                if (queued >= PACK_MAX_FOLDERS) {
                    Err_Report(ERR_PACK_FOLDERS, 1);
                    return -1;
                }
                if (folder.depth + 1 >= PACK_MAX_DEPTH) {
                    Err_Report(ERR_PACK_DEPTH, 1);
                    return -1;
                }
                queue.push_back({folder.name + "\\" + Plat_Utf8ToCp932(item.name),
                                 folder.file + "/" + item.name, folder.depth + 1});
                ++queued;
                continue;
            }
            if (item.name.size() < 4 || !Str_EndsWithNoCase(item.name.c_str(), ".kpf")) continue;
            PackPath pack{folder.name + "\\" + Plat_Utf8ToCp932(item.name), folder.file + "/" + item.name};
            Str_LowerPath(pack.name.data());
            if (int n = UpdateNumber(item.name, ".kpf")) {
                g_updatePacks[n - 1] = pack;
            } else if (Pack_Register(pack) != 0) {
                return -1;
            }
        }
    }
    return 0;
}

namespace {

int BuildIndex()
{
    if (g_appendedMode) {
        // Every open goes to the executable; the path only names the bundle in reports.
        Pack_Register({g_modulePath, g_modulePath});
    } else if (Pack_ScanFolders(1, ".") != 0) {
        return -1;
    }
    // A failed update pack has been reported (fatal) and is left out.
    for (const PackPath& update : g_updatePacks)
        if (!update.name.empty()) Pack_Register(update);

    try {
        g_packHashes.assign(static_cast<size_t>(g_packEntryCount), 0);
        g_packOfEntry.assign(static_cast<size_t>(g_packEntryCount), 0);
        g_packEntryPos.assign(static_cast<size_t>(g_packEntryCount), 0);
    } catch (const std::bad_alloc&) {
        Err_Report(ERR_NO_MEMORY, 1);
        return -1;
    }
    RowBuilder rows;
    for (int pack = 0; pack < g_packCount; ++pack)
        if (SurveyPack(pack, rows) != 0) return -1;
    SortRows();
    return 0;
}

} // namespace

int Pack_Survey()
{
    Pack_ResetIndex();
    // A failed survey ends the start-up; until then no lookup may meet a half-built index.
    if (BuildIndex() == 0) return 0;
    Pack_ResetIndex();
    return -1;
}
