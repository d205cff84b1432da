#include "history/Journal.h"

#include "platform/fs/DurableFile.h"
#include "platform/fs/Folder.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <set>
#include <unistd.h>

// A journal file, all integers little-endian, each text a u32 length and its bytes:
//
//   "tile2udim journal\n"  u32 version (1)
//   i64 time (seconds since 1970 UTC)   text tool
//   u32 folder count, per folder:  text absolute path, u64 device, u64 inode
//   u64 entry count, per entry:    u32 folder, u64 inode, text old name, text new name
//   u64 FNV-1a hash of every byte before it
//
// Everything before the entries is the header, all that the history's list needs.
// Beside BATCH.journal, an empty BATCH.undone marks the batch undone.
namespace history {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view magic = "tile2udim journal\n";
constexpr std::uint32_t formatVersion = 1;
constexpr std::string_view journalSuffix = ".journal";
constexpr std::string_view undoneSuffix = ".undone";
constexpr std::size_t headerGuess = 64 * 1024; // bytes read first to list a batch
constexpr std::size_t longestText = 1 << 20;   // longer texts mean a damaged file

std::string systemText(int error)
{
    std::string text = std::strerror(error);
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z')
        text[0] = static_cast<char>(text[0] - 'A' + 'a');
    return text;
}

std::string errorText(const std::error_code& error) { return systemText(error.value()); }

std::uint64_t fnv1a(std::string_view bytes)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (const char byte : bytes) {
        hash ^= static_cast<unsigned char>(byte);
        hash *= 1099511628211ull;
    }
    return hash;
}

class Writer {
public:
    void u32(std::uint32_t value) { put(value, 4); }
    void u64(std::uint64_t value) { put(value, 8); }
    void text(std::string_view bytes)
    {
        u32(static_cast<std::uint32_t>(bytes.size()));
        out.append(bytes);
    }
    std::string out;

private:
    void put(std::uint64_t value, int bytes)
    {
        char little[8]; // least significant byte first
        for (int i = 0; i < bytes; ++i)
            little[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
        out.append(little, static_cast<std::size_t>(bytes));
    }
};

// Reads what Writer wrote; after the first read past the end (or an absurd length)
// every read gives zero and ok() is false.
class Reader {
public:
    explicit Reader(std::string_view in) : m_in(in) {}
    std::uint32_t u32() { return static_cast<std::uint32_t>(get(4)); }
    std::uint64_t u64() { return get(8); }
    std::string text() { return std::string(textView()); }
    // The text as a view of the bytes read.
    std::string_view textView()
    {
        const std::uint32_t size = u32();
        if (size > longestText || size > m_in.size() - m_at) {
            m_ok = false;
            m_at = m_in.size();
            return {};
        }
        const std::string_view bytes = m_in.substr(m_at, size);
        m_at += size;
        return bytes;
    }
    bool startsWith(std::string_view bytes)
    {
        if (m_in.substr(m_at, bytes.size()) != bytes)
            return m_ok = false;
        m_at += bytes.size();
        return true;
    }
    bool ok() const { return m_ok; }
    std::size_t left() const { return m_in.size() - m_at; }

private:
    std::uint64_t get(int bytes)
    {
        if (m_in.size() - m_at < static_cast<std::size_t>(bytes)) {
            m_ok = false;
            m_at = m_in.size();
            return 0;
        }
        std::uint64_t value = 0;
        for (int i = 0; i < bytes; ++i)
            value |= std::uint64_t(static_cast<unsigned char>(m_in[m_at + i])) << (8 * i);
        m_at += bytes;
        return value;
    }

    std::string_view m_in;
    std::size_t m_at = 0;
    bool m_ok = true;
};

bool isId(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The id of a journal's or a marker's file name, or empty.
std::string idOf(const std::string& fileName, std::string_view suffix)
{
    if (fileName.size() <= suffix.size() || !fileName.ends_with(suffix))
        return {};
    std::string id = fileName.substr(0, fileName.size() - suffix.size());
    return isId(id) ? id : std::string();
}

// A bare name that a rename inside one folder can use.
bool isBareName(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos
           && name.find('\0') == std::string_view::npos;
}

// Up to limit bytes of the file at path (all of it when limit is 0); whole tells
// whether that was all.
bool readFile(const std::string& path, std::size_t limit, std::string& bytes, bool& whole, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path + ": " + systemText(errno);
        return false;
    }
    if (limit == 0) {
        // Read in one go, at the size the file has, instead of growing byte by byte.
        in.seekg(0, std::ios::end);
        const std::streamoff size = in.tellg();
        in.seekg(0, std::ios::beg);
        if (size < 0) {
            error = "cannot read " + path + ": " + systemText(errno);
            return false;
        }
        bytes.resize(static_cast<std::size_t>(size));
        in.read(bytes.data(), size);
        bytes.resize(static_cast<std::size_t>(in.gcount()));
        whole = true;
    } else {
        bytes.resize(limit);
        in.read(bytes.data(), static_cast<std::streamsize>(limit));
        bytes.resize(static_cast<std::size_t>(in.gcount()));
        whole = bytes.size() < limit;
    }
    if (in.bad()) {
        error = "cannot read " + path + ": " + systemText(errno);
        return false;
    }
    return true;
}

// Reads the header into summary (and the folders into folders, when given).
bool readHeader(Reader& in, BatchSummary& summary, std::vector<batch::QueueFolder>* folders, std::string& error)
{
    if (!in.startsWith(magic)) {
        error = "it is not a tile2udim journal";
        return false;
    }
    if (const std::uint32_t version = in.u32(); version != formatVersion) {
        error = in.ok() ? "it was written by another version of tile2udim (format " + std::to_string(version) + ")"
                        : "the journal is cut short";
        return false;
    }
    summary.time = static_cast<std::int64_t>(in.u64());
    summary.tool = in.text();
    const std::uint32_t folderCount = in.u32();
    summary.folders.clear();
    for (std::uint32_t i = 0; i < folderCount && in.ok(); ++i) {
        batch::QueueFolder folder;
        folder.path = in.text();
        folder.id.device = static_cast<dev_t>(in.u64());
        folder.id.inode = static_cast<ino_t>(in.u64());
        if (!folder.path.starts_with('/') || folder.path.find('\0') != std::string::npos) {
            error = "the journal is damaged";
            return false;
        }
        summary.folders.push_back(folder.path);
        if (folders)
            folders->push_back(std::move(folder));
    }
    summary.files = static_cast<std::size_t>(in.u64());
    if (!in.ok()) {
        error = "the journal is cut short";
        return false;
    }
    return true;
}

// Creates folder and the folders above it that are missing, private to the user, and
// makes their names last on disk.
bool createFolder(const std::string& folder, std::string& error)
{
    std::error_code status;
    std::vector<fs::path> missing;
    for (fs::path at = folder; !at.empty() && !fs::exists(fs::symlink_status(at, status)); at = at.parent_path()) {
        missing.push_back(at);
        if (at == at.parent_path())
            break;
    }
    for (auto at = missing.rbegin(); at != missing.rend(); ++at) {
        std::error_code created;
        if (!fs::create_directory(*at, created) && created) {
            error = "cannot create " + at->string() + ": " + errorText(created);
            return false;
        }
        fs::permissions(*at, fs::perms::owner_all, created);
        if (const platform::Result<platform::Folder> parent = platform::Folder::open(at->parent_path().string()); parent.ok())
            parent->sync();
    }
    if (!fs::is_directory(folder, status)) {
        error = "cannot use " + folder + ": " + (status ? errorText(status) : systemText(ENOTDIR));
        return false;
    }
    return true;
}

std::string absolutePath(const std::string& path)
{
    std::error_code error;
    fs::path absolute = fs::canonical(path, error);
    if (error)
        absolute = fs::absolute(path, error);
    return absolute.string();
}

std::uint64_t nanosecondsNow()
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
}

std::string idText(std::uint64_t number)
{
    char text[24];
    std::snprintf(text, sizeof text, "%020llu", static_cast<unsigned long long>(number));
    return text;
}

} // namespace

std::string cannotUndoMessage(const platform::Error& error)
{
    return "This batch cannot be undone: the undo history cannot be written (" + error.text() + ")";
}

std::string Recording::cannotUndoMessage() const
{
    return "This batch cannot be undone: the undo history cannot be written (" + problem + ")";
}

std::string Journal::defaultFolder()
{
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && state[0] == '/')
        return std::string(state) + "/tile2udim";
    std::string home;
    if (const char* variable = std::getenv("HOME"); variable && variable[0] != '\0') {
        home = variable;
    } else {
        passwd entry;
        passwd* found = nullptr;
        char buffer[4096];
        if (::getpwuid_r(::getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_dir)
            home = found->pw_dir;
    }
    return home.empty() ? std::string() : home + "/.local/state/tile2udim";
}

Journal::Journal(std::string folder) : m_folder(std::move(folder)) {}

Recording Journal::record(const batch::RenameQueue& queue, const batch::Plan& plan, const batch::DiskView& disk,
                          std::string_view tool) const
{
    Recording recording;
    if (plan.order.empty())
        return recording;
    if (m_folder.empty()) {
        recording.problem = "there is no home folder to keep it in";
        return recording;
    }

    // The folders the renames use, numbered in the order they are first used.
    constexpr std::uint32_t unused = UINT32_MAX;
    std::vector<std::uint32_t> numbers(queue.folders().size(), unused);
    std::vector<std::uint32_t> used;
    for (const std::size_t row : plan.order) {
        const std::uint32_t folder = queue[row].folder;
        if (numbers[folder] == unused) {
            numbers[folder] = static_cast<std::uint32_t>(used.size());
            used.push_back(folder);
        }
    }

    Writer out;
    out.out.append(magic);
    out.u32(formatVersion);
    out.u64(static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                           std::chrono::system_clock::now().time_since_epoch())
                                           .count()));
    out.text(tool);
    out.u32(static_cast<std::uint32_t>(used.size()));
    for (const std::uint32_t folder : used) {
        out.text(absolutePath(queue.folder(folder).path));
        out.u64(static_cast<std::uint64_t>(queue.folder(folder).id.device));
        out.u64(static_cast<std::uint64_t>(queue.folder(folder).id.inode));
    }
    out.u64(plan.order.size());
    // The listing that gave the inode of the file at row, by the index its name had there.
    const auto listingOf = [&](std::size_t row) -> const platform::FolderNames* {
        const std::uint32_t folder = queue[row].folder;
        const bool known = folder < disk.folders.size() && plan.entries[row].listed < disk.folders[folder].names.size();
        return known ? &disk.folders[folder].names : nullptr;
    };
    // The files' records; those of a long batch are made in parts side by side, and each
    // part goes once it is joined on, so that little more than the journal is kept at once.
    const std::size_t files = plan.order.size();
    std::vector<std::string> parts(1);
    [&](std::size_t part, std::size_t begin, std::size_t end) {
        Writer records;
        records.out.reserve((end - begin) * 64);
        for (std::size_t i = begin; i < end; ++i) {
            const std::size_t row = plan.order[i];
            const batch::QueueEntry entry = queue[row];
            records.u32(numbers[entry.folder]);
            const platform::FolderNames* listing = listingOf(row);
            records.u64(listing ? listing->inodeAt(plan.entries[row].listed) : 0);
            records.text(entry.name);
            records.text(plan.newName(row));
        }
        parts[part] = std::move(records.out);
    }(0, 0, files);
    std::size_t bytes = out.out.size() + 8;
    for (const std::string& part : parts)
        bytes += part.size();
    out.out.reserve(bytes);
    for (std::string& part : parts) {
        out.out.append(part);
        std::string().swap(part);
    }
    out.u64(fnv1a(out.out));

    if (!createFolder(m_folder, recording.problem))
        return recording;
    // The id is the time, made later than every batch already there.
    std::uint64_t number = nanosecondsNow();
    std::error_code status;
    for (const fs::directory_entry& file : fs::directory_iterator(m_folder, status)) {
        if (const std::string id = idOf(file.path().filename().string(), journalSuffix); !id.empty())
            number = std::max<std::uint64_t>(number, std::strtoull(id.c_str(), nullptr, 10) + 1);
    }
    for (int attempt = 0;; ++attempt, ++number) {
        const std::string id = idText(number);
        const int error = platform::writeFileDurably(m_folder, id + std::string(journalSuffix), out.out);
        if (error == 0) {
            recording.id = id;
            break;
        }
        if (error != EEXIST || attempt == 100) {
            recording.problem = "cannot write a journal in " + m_folder + ": " + systemText(error);
            return recording;
        }
    }
    prune();
    return recording;
}

void Journal::prune() const
{
    std::error_code status;
    std::vector<std::string> journals;
    std::set<std::string> markers;
    std::vector<fs::path> leftovers;
    const auto anHourAgo = fs::file_time_type::clock::now() - std::chrono::hours(1);
    for (const fs::directory_entry& file : fs::directory_iterator(m_folder, status)) {
        const std::string name = file.path().filename().string();
        if (std::string id = idOf(name, journalSuffix); !id.empty())
            journals.push_back(std::move(id));
        else if (std::string marker = idOf(name, undoneSuffix); !marker.empty())
            markers.insert(std::move(marker));
        else if (name.starts_with('.') && (name.find(".journal.") != std::string::npos || name.find(".undone.") != std::string::npos)
                 && file.last_write_time(status) < anHourAgo)
            leftovers.push_back(file.path()); // temporaries of writes that were stopped
    }
    std::sort(journals.begin(), journals.end(), std::greater<>());
    for (std::size_t i = kept; i < journals.size(); ++i)
        fs::remove(fs::path(m_folder) / (journals[i] + std::string(journalSuffix)), status);
    if (journals.size() > kept)
        journals.resize(kept);
    // A marker goes after its journal, so that no journal is ever left looking not undone.
    for (const std::string& marker : markers) {
        if (!std::binary_search(journals.begin(), journals.end(), marker, std::greater<>()))
            fs::remove(fs::path(m_folder) / (marker + std::string(undoneSuffix)), status);
    }
    for (const fs::path& leftover : leftovers)
        fs::remove(leftover, status);
}

void Journal::discard(const std::string& id) const
{
    std::error_code ignored;
    fs::remove(fs::path(m_folder) / (id + std::string(journalSuffix)), ignored);
}

std::vector<BatchSummary> Journal::list(std::string& error) const
{
    std::vector<BatchSummary> batches;
    std::set<std::string> markers;
    std::error_code status;
    fs::directory_iterator files(m_folder, status);
    if (status) {
        if (status != std::errc::no_such_file_or_directory)
            error = "cannot read the undo history in " + m_folder + ": " + errorText(status);
        return batches;
    }
    for (const fs::directory_entry& file : files) {
        const std::string name = file.path().filename().string();
        if (std::string id = idOf(name, journalSuffix); !id.empty()) {
            BatchSummary summary;
            summary.id = std::move(id);
            batches.push_back(std::move(summary));
        } else if (std::string marker = idOf(name, undoneSuffix); !marker.empty()) {
            markers.insert(std::move(marker));
        }
    }
    for (BatchSummary& summary : batches) {
        const std::string path = m_folder + "/" + summary.id + std::string(journalSuffix);
        std::string bytes;
        bool whole = false;
        std::string problem;
        if (readFile(path, headerGuess, bytes, whole, problem)) {
            Reader header(bytes);
            if (!readHeader(header, summary, nullptr, problem) && !whole && readFile(path, 0, bytes, whole, problem)) {
                Reader all(bytes);
                problem.clear();
                readHeader(all, summary, nullptr, problem);
            }
        }
        summary.problem = problem;
        summary.undone = markers.count(summary.id) != 0;
    }
    std::sort(batches.begin(), batches.end(), [](const BatchSummary& a, const BatchSummary& b) { return a.id > b.id; });
    return batches;
}

std::optional<BatchSummary> Journal::latestNotUndone(std::string& error) const
{
    for (BatchSummary& summary : list(error)) {
        if (!summary.undone)
            return std::move(summary);
    }
    return std::nullopt;
}

bool Journal::load(const std::string& id, RecordedBatch& batch, std::string& error) const
{
    batch = RecordedBatch();
    const std::string path = m_folder + "/" + id + std::string(journalSuffix);
    auto read = std::make_unique<std::string>();
    std::string& bytes = *read;
    batch.bytes = std::move(read); // the entries' names stay in it
    bool whole = false;
    if (!readFile(path, 0, bytes, whole, error))
        return false;
    const auto damaged = [&](const char* why) {
        error = "the undo history's file " + path + " cannot be used: " + why;
        return false;
    };
    if (bytes.size() < magic.size() + 8)
        return damaged("it is cut short");
    Reader hash(std::string_view(bytes).substr(bytes.size() - 8));
    const std::string_view body = std::string_view(bytes).substr(0, bytes.size() - 8);
    Reader in(body);
    std::string problem;
    if (!readHeader(in, batch.summary, &batch.folders, problem))
        return damaged(problem.c_str());
    if (hash.u64() != fnv1a(body))
        return damaged("it is damaged");
    batch.summary.id = id;
    const std::size_t count = batch.summary.files;
    if (count > in.left() / 20) // each entry takes 20 bytes at least
        return damaged("it is damaged");
    batch.entries.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        JournalEntry entry;
        entry.folder = in.u32();
        entry.inode = in.u64();
        entry.oldName = in.textView();
        entry.newName = in.textView();
        if (!in.ok() || entry.folder >= batch.folders.size() || !isBareName(entry.oldName) || !isBareName(entry.newName)
            || entry.oldName == entry.newName)
            return damaged("it is damaged");
        batch.entries.push_back(std::move(entry));
    }
    if (in.left() != 0)
        return damaged("it is damaged");
    std::error_code status;
    batch.summary.undone = fs::exists(fs::path(m_folder) / (id + std::string(undoneSuffix)), status);
    return true;
}

std::string Journal::markUndone(const std::string& id) const
{
    const int error = platform::writeFileDurably(m_folder, id + std::string(undoneSuffix), {});
    if (error == 0 || error == EEXIST)
        return {};
    return "cannot mark the batch undone in " + m_folder + ": " + systemText(error);
}

} // namespace history
