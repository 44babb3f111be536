#include "PatternLibrary.h"

#include "platform/FileError.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class ReadOnlyFile {
public:
    explicit ReadOnlyFile(const std::string& name)
    {
        // Read-only, so a library marked read-only still loads.
        fd_ = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0)
            throw platform::FileError(errno);
        struct stat info {};
        if (::fstat(fd_, &info) != 0)
            throw platform::FileError(errno);
        if (S_ISDIR(info.st_mode))
            throw platform::FileError(EISDIR);
        size_ = static_cast<uint64_t>(info.st_size);
    }
    ~ReadOnlyFile()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    uint64_t size() const { return size_; }
    uint64_t position() const { return position_; }

    // One whole record, or ReadBeyondEnd when the file ends inside it.
    void readRecord(uint8_t* record, std::size_t length)
    {
        std::size_t done = 0;
        while (done < length) {
            ssize_t got = ::read(fd_, record + done, length - done);
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                throw platform::FileError(errno);
            }
            if (got == 0)
                throw platform::FileError(platform::FileError::ReadBeyondEnd);
            done += static_cast<std::size_t>(got);
            position_ += static_cast<uint64_t>(got);
        }
    }

private:
    int fd_ = -1;
    uint64_t size_ = 0;
    uint64_t position_ = 0;
};

}  // namespace

std::string patternIndexName(uint16_t index)
{
    return std::to_string(index);
}

PatternLoadResult loadPatternLibrary(const std::string& fileName, TPatternTable& table)
{
    ReadOnlyFile file(fileName);
    PatternLoadResult result;
    while (file.position() < file.size() && result.loaded < PatternSlots) {
        uint8_t record[PatternRecordSize];
        file.readRecord(record, sizeof record);
        auto pattern = std::make_unique<TPattern>();
        pattern->Mask = static_cast<uint16_t>(record[0] | (record[1] << 8));
        pattern->Name = patternIndexName(static_cast<uint16_t>(result.loaded));
        table[result.loaded] = std::move(pattern);
        ++result.loaded;
    }
    if (file.position() < file.size())
        result.leftOut = (file.size() - file.position() + 1) / PatternRecordSize;
    return result;
}

const TPattern* patternAt(const TPatternTable& table, int selectorIndex, int count)
{
    if (selectorIndex < 0 || selectorIndex >= count || selectorIndex >= PatternSlots)
        return nullptr;
    return table[selectorIndex].get();
}

std::string leftOutNotice(const std::string& fileName, const PatternLoadResult& result)
{
    return "Die Datei \"" + fileName + "\" enthält mehr Pattern, als die Liste fasst. Die ersten " +
           std::to_string(result.loaded) + " wurden geladen, die übrigen " +
           std::to_string(result.leftOut) + " wurden ausgelassen.";
}
