/*
 * Runs outside programs and gives the tests scratch folders, sample images, raw file access and a
 * second opinion on decoded pixels. run() is the base: haveImageMagick(), imageMagickPixels() and
 * convert() each build an argument list, pass it there and judge the exit status. The Reference
 * that imageMagickPixels() returns then goes to differingPixels() beside an img::Image. A program
 * that cannot be started gives status -1, so these callers need no separate error path.
 */
#include "test_support.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <random>

extern char** environ;

namespace kvtest {

ScratchDir::ScratchDir() {
    std::random_device rd;
    // create_directory returns false when the name is already taken, so a clash just draws another
    // number. The folder is therefore one this object made, which matters because the destructor
    // deletes it whole.
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate = fs::temp_directory_path() / ("kv-imgcore-" + std::to_string(rd()));
        std::error_code ec;
        if (fs::create_directory(candidate, ec)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot make a scratch folder");
}

ScratchDir::~ScratchDir() {
    // The error_code overloads keep file system errors from throwing out of a destructor. Each
    // folder gets its rights back before the iterator advances into it.
    std::error_code ec;
    // Tests make folders read-only; give write back so they can be removed.
    for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->is_directory(ec)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    // The walk yields only what lies below path_, so the top folder needs its own call.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

RunResult run(const std::vector<std::string>& argv) {
    RunResult result;
    int outPipe[2], errPipe[2];
    if (pipe(outPipe) != 0) return result;
    if (pipe(errPipe) != 0) return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    posix_spawn_file_actions_addclose(&actions, outPipe[0]);
    posix_spawn_file_actions_addclose(&actions, errPipe[0]);
    std::vector<char*> args;
    // The pointers borrow from argv, which outlives the call. argv must not be empty, as args[0]
    // names the program; without a slash in it, the name is looked up in PATH.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its copies of the write ends: while one stays open, read() never
    // reports the end and the loop below never finishes.
    close(outPipe[1]);
    close(errPipe[1]);
    if (spawned != 0) {
        close(outPipe[0]);
        close(errPipe[0]);
        return result;
    }
    // Both pipes are drained together. Reading one to its end first could hang, with the child
    // blocked on the other once that is full.
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = 2;
    char buffer[65536];
    while (open > 0) {
        if (poll(fds, 2, -1) < 0) break;
        for (int i = 0; i < 2; ++i) {
            // A retired entry has fd -1, which poll() ignores. POLLHUP counts too, since a pipe
            // closed with nothing left in it may report only that.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else {
                // The loop ends when both pipes reach their end, not when the child exits.
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by a signal has no exit status and gives -1, which callers see as a failure.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

bool haveImageMagick() {
    // The probe runs once per process, but the failure below is recorded on each call, so every
    // test that asks is marked as failed.
    static const bool have = run({"convert", "-version"}).status == 0;
    if (!have)
        ADD_FAILURE()
            << "ImageMagick's convert does not run: install the package imagemagick (scripts/install-deps.sh)";
    return have;
}

std::optional<Reference> imageMagickPixels(const fs::path& file) {
    // PPM carries the size with the pixels; [0] takes the first frame and
    // -auto-orient applies the TGA origin, which ImageMagick only records.
    const RunResult r = run({"convert", file.string() + "[0]", "-auto-orient", "-strip", "-depth", "8", "ppm:-"});
    if (r.status != 0) return std::nullopt;
    Reference ref;
    int maxval = 0, consumed = 0;
    // %n is not counted in sscanf's result, so 3 means that all the numbers were read.
    if (std::sscanf(r.out.c_str(), "P6 %d %d %d%n", &ref.width, &ref.height, &maxval, &consumed) != 3 || maxval != 255)
        return std::nullopt;
    // One whitespace byte parts the header from the pixels. For "P6", "7 3" and "255" on three
    // lines, consumed is 10, the pixels start at 11 and take 7 * 3 * 3 = 63 bytes, so at least 74
    // are needed.
    const std::size_t start = static_cast<std::size_t>(consumed) + 1;
    const std::size_t size = static_cast<std::size_t>(ref.width) * static_cast<std::size_t>(ref.height) * 3;
    if (r.out.size() < start + size) return std::nullopt;
    ref.rgb.assign(r.out.begin() + static_cast<std::ptrdiff_t>(start),
                   r.out.begin() + static_cast<std::ptrdiff_t>(start + size));
    return ref;
}

bool convert(const std::vector<std::string>& args) {
    // The arguments follow the program name unchanged, so they must include the input and the
    // output.
    std::vector<std::string> argv{"convert"};
    argv.insert(argv.end(), args.begin(), args.end());
    return run(argv).status == 0;
}

std::vector<std::uint8_t> readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    // A file that cannot be opened gives an empty vector, just as an empty file does.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const fs::path& file, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Only the area both images share is compared, so callers must check the sizes themselves. With
// tolerance 2, a channel that is off by 2 passes and one off by 3 counts.
std::size_t differingPixels(const img::Image& image, const Reference& ref, int tolerance, std::string* first) {
    std::size_t count = 0;
    for (int y = 0; y < image.height && y < ref.height; ++y)
        for (int x = 0; x < image.width && x < ref.width; ++x) {
            const img::Rgb ours = image.at(x, y);
            const std::uint8_t* theirs = ref.rgb.data() + (static_cast<std::size_t>(y) * ref.width + x) * 3;
            if (std::abs(ours.r - theirs[0]) > tolerance || std::abs(ours.g - theirs[1]) > tolerance ||
                std::abs(ours.b - theirs[2]) > tolerance) {
                // Only the first four differences are described, while counting goes on; first may
                // be null.
                if (count < 4 && first) {
                    char line[128];
                    std::snprintf(line, sizeof line, "(%d,%d) ours %d,%d,%d imagemagick %d,%d,%d; ", x, y, ours.r,
                                  ours.g, ours.b, theirs[0], theirs[1], theirs[2]);
                    *first += line;
                }
                ++count;
            }
        }
    return count;
}

img::Image gradient(int width, int height) {
    img::Image image;
    image.width = width;
    image.height = height;
    image.depth = 24;
    image.pixels.resize(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = image.row(y) + 3 * x;
            // Red runs from 0 to 255 across the row: at width 7, x = 1 gives 42 and x = 6 gives
            // 255. max() avoids dividing by zero when the image is one pixel wide.
            p[0] = static_cast<std::uint8_t>(x * 255 / std::max(1, width - 1));
            p[1] = static_cast<std::uint8_t>(y * 255 / std::max(1, height - 1));
            p[2] = static_cast<std::uint8_t>((x * 7 + y * 13) & 0xFF);
        }
    return image;
}

}  // namespace kvtest
