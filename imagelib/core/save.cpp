// Writing an encoded image so that a reader never sees half a file: a
// temporary file beside the target, flushed, then renamed over it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "codec.h"
#include "base/atomic_file.h"
#include "base/temp_file.h"
#include "codecs/codecs.h"

namespace img {

namespace {

std::string upperTail(const std::string& path, std::size_t n) {
    std::string tail = path.size() >= n ? path.substr(path.size() - n) : std::string();
    std::transform(tail.begin(), tail.end(), tail.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return tail;
}

Error ioError(const std::string& path, const char* what, int err) {
    return fail(path + ": " + what + ": " + std::strerror(err), ErrorKind::Io);
}

// The temporary file, written through a large buffer. Every few megabytes
// the kernel is asked to start writing back what it holds, so the disk works
// while we encode and the final fsync waits only for the tail.
class FileSink final : public ByteSink {
public:
    explicit FileSink(int fd) : fd_(fd) {}

    bool write(const std::uint8_t* data, std::size_t size) override {
        if (error_) return false;
        // A whole encoded file goes straight out; only small pieces gather.
        if (buffer_.empty() && size >= kDirect) return put(data, size);
        if (buffer_.empty()) buffer_.reserve(kBuffer);
        if (buffer_.size() + size > kBuffer && !flush()) return false;
        if (size >= kBuffer) return put(data, size);
        buffer_.insert(buffer_.end(), data, data + size);
        return true;
    }
    bool finish() { return flush(); }
    int error() const { return error_; }

private:
    static constexpr std::size_t kBuffer = 1u << 20;
    static constexpr std::size_t kDirect = 64u << 10;
    static constexpr std::size_t kWriteBack = 1u << 20;

    bool flush() {
        if (error_) return false;
        const bool ok = put(buffer_.data(), buffer_.size());
        buffer_.clear();
        return ok;
    }
    bool put(const std::uint8_t* data, std::size_t size) {
        while (size > 0) {
            const std::size_t chunk = std::min(size, kWriteBack);
            if (!kv::temp::WriteAll(fd_, data, chunk)) {
                error_ = errno ? errno : EIO;
                return false;
            }
            data += chunk;
            size -= chunk;
            written_ += chunk;
            if (written_ - started_ >= kWriteBack) {
                // Only a hint: fsync still decides whether the file is safe.
                ::sync_file_range(fd_, static_cast<off_t>(started_), static_cast<off_t>(written_ - started_),
                                  SYNC_FILE_RANGE_WRITE);
                started_ = written_;
            }
        }
        return true;
    }

    int fd_;
    int error_ = 0;
    std::vector<std::uint8_t> buffer_;
    std::uint64_t written_ = 0;
    std::uint64_t started_ = 0;
};

}  // namespace

std::optional<SaveFormat> saveFormatFor(int code, const std::string& path) {
    if (code == 9) return SaveFormat::CompressedTiff;
    if (code != -1) return std::nullopt;
    const std::string four = upperTail(path, 4), five = upperTail(path, 5);
    if (four == ".BMP") return SaveFormat::Bmp;
    if (four == ".GIF") return SaveFormat::Gif;
    if (four == ".JPG" || five == ".JPEG") return SaveFormat::Jpeg;
    if (four == ".TIF" || five == ".TIFF") return SaveFormat::Tiff;
    return std::nullopt;
}

Result<bool> saveFile(const Image& image, const std::string& hostPath, SaveFormat format, const SaveOptions& options) {
    if (hostPath.empty()) return fail("cannot write: no file name", ErrorKind::Io);
    // Encoding comes first so that a refused image never touches the disk.
    // A BMP is only checked here and then streamed: it is as large as the
    // pixels, and holding it whole would double the memory a save needs.
    const bool streamBmp = format == SaveFormat::Bmp;
    std::vector<std::uint8_t> bytes;
    if (streamBmp) {
        std::string why;
        if (!isWellFormed(image, &why)) return fail("cannot write: " + why);
        if (auto size = bmpFileSize(image); !size) return size.error();
    } else {
        auto encoded = encode(image, format, options);
        if (!encoded) return encoded.error();
        bytes = std::move(encoded.value());
    }

    // A symbolic link at the target is replaced by the new file, never
    // written through: a name can be planted to point anywhere.
    const std::string& target = hostPath;
    const auto slash = target.find_last_of('/');
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    if (base.empty()) return fail(hostPath + ": not a file name", ErrorKind::Io);

    struct stat old {};
    const bool present = ::lstat(target.c_str(), &old) == 0;
    if (present && S_ISDIR(old.st_mode)) return fail(hostPath + ": is a folder", ErrorKind::Io);
    const bool existed = present && S_ISREG(old.st_mode);
    // A file without its owner's write bit is read-only, as DOS saw it:
    // the rename would replace it, so refuse as a direct write would.
    if (existed && !(old.st_mode & S_IWUSR)) return fail(hostPath + ": the file is read-only", ErrorKind::Io);

    kv::atomic::Options writing;
    writing.keepMode = true;
    kv::atomic::Failure failure;
    auto file = kv::atomic::File::Begin(target, writing, &failure);
    if (!file) {
        return ioError(hostPath,
                       failure.stage == kv::atomic::Stage::Mode ? "cannot set its permissions"
                                                                : "cannot create a file in its folder",
                       failure.error);
    }
    FileSink sink(file->fd());
    if (streamBmp) {
        if (auto written = writeBmp(image, sink); !written) {
            if (sink.error()) return ioError(hostPath, "cannot write", sink.error());
            return written.error();
        }
    } else if (!sink.write(bytes.data(), bytes.size())) {
        return ioError(hostPath, "cannot write", sink.error());
    }
    if (!sink.finish()) return ioError(hostPath, "cannot write", sink.error());
    std::vector<std::uint8_t>().swap(bytes);
    if (!file->Commit(&failure)) {
        const char* what = failure.stage == kv::atomic::Stage::Flush    ? "cannot flush"
                           : failure.stage == kv::atomic::Stage::Rename ? "cannot replace"
                                                                        : "cannot write";
        return ioError(hostPath, what, failure.error);
    }
    return true;
}

}  // namespace img
