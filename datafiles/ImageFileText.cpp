#include "datafiles/ImageFileText.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

constexpr int kStopSliceMs = 100;
constexpr std::size_t kChunk = 1 << 16;

// Without O_NONBLOCK, opening a FIFO waits for a writer with no way to stop it. A FIFO opened
// so reads end-of-file until a writer comes, so every read follows a poll that says it is due.
ImageFileText::Result ReadAll(int fd, std::size_t limit, const std::function<bool()>& stop,
                              ImageFileText& image) {
    for (;;) {
        if (stop && stop())
            return ImageFileText::Result::Stopped;
        pollfd entry{fd, POLLIN, 0};
        int ready = poll(&entry, 1, kStopSliceMs);
        if (ready < 0 && errno != EINTR) {
            image.error = errno;
            return ImageFileText::Result::ReadFailed;
        }
        if (ready <= 0)
            continue;
        std::size_t had = image.text.size();
        image.text.resize(had + kChunk);
        ssize_t got = read(fd, image.text.data() + had, kChunk);
        image.text.resize(had + static_cast<std::size_t>(got > 0 ? got : 0));
        if (got == 0)
            return ImageFileText::Result::Read;
        if (got < 0 && errno != EAGAIN && errno != EINTR) {
            image.error = errno;
            return ImageFileText::Result::ReadFailed;
        }
        if (image.text.size() > limit)
            return ImageFileText::Result::TooLarge;
    }
}

} // namespace

ImageFileText ReadImageFileText(const std::string& path, std::size_t limit,
                                const std::function<bool()>& stopRequested) {
    ImageFileText image;
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        image.error = errno;
        image.result = ImageFileText::Result::OpenFailed;
        return image;
    }
    image.result = ReadAll(fd, limit, stopRequested, image);
    close(fd);
    if (image.result != ImageFileText::Result::Read)
        image.text.clear();
    return image;
}
