#include "screen_memory.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <climits>
#include <cstring>

#include "protocol/socket.h"

namespace ce::screen {

namespace {

size_t pixels_offset() {
    size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    return (sizeof(Header) + page - 1) / page * page;
}

std::string reason(const std::string &what, const std::filesystem::path &file) {
    return what + " " + file.string() + ": " + std::strerror(errno);
}

}  // namespace

std::unique_ptr<ScreenMemory> ScreenMemory::create(const std::filesystem::path &link, int width, int height,
                                                   std::string *error) {
    size_t stride = static_cast<size_t>(width) * 4;
    size_t size = pixels_offset() + stride * static_cast<size_t>(height);
    protocol::UniqueFd fd(::memfd_create("nrv-screen", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (!fd) return *error = reason("cannot create the memory for", link), nullptr;
    // the screen shows what the device's user sees: the user's alone
    if (::fchmod(fd.get(), 0600) != 0) return *error = reason("cannot make private", link), nullptr;
    if (::ftruncate(fd.get(), static_cast<off_t>(size)) != 0) return *error = reason("cannot size", link), nullptr;
    // every page now, so that memory that runs short fails the boot instead of a drawing
    if (int rc = ::posix_fallocate(fd.get(), 0, static_cast<off_t>(size)); rc != 0)
        return errno = rc, *error = reason("cannot reserve the memory of", link), nullptr;
    if (::fcntl(fd.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0)
        return *error = reason("cannot seal", link), nullptr;
    void *base = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd.get(), 0);
    if (base == MAP_FAILED) return *error = reason("cannot map", link), nullptr;
    auto screen = std::make_unique<ScreenMemory>(std::move(fd), base, size);
    Header &h = screen->header();
    h.width = static_cast<uint32_t>(width);
    h.height = static_cast<uint32_t>(height);
    h.stride = static_cast<uint32_t>(stride);
    h.pixels_offset = pixels_offset();
    screen->width_ = width;
    screen->height_ = height;
    screen->stride_ = static_cast<int>(stride);
    screen->pixels_offset_ = pixels_offset();
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
    pthread_mutex_init(&h.lock, &attr);
    pthread_mutexattr_destroy(&attr);
    h.window_count = 0;
    h.changes = 0;
    h.change_waiters = 0;
    __atomic_store_n(&h.magic, kMagic, __ATOMIC_RELEASE);
    // made beside the link and renamed over it: programs of a previous boot keep their old mapping,
    // new ones find this one, and whatever the name held is replaced, never written through
    std::string target = "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(screen->fd_.get());
    std::filesystem::path temporary = link;
    temporary += "." + std::to_string(::getpid()) + ".new";
    ::unlink(temporary.c_str());
    if (::symlink(target.c_str(), temporary.c_str()) != 0) return *error = reason("cannot create", temporary), nullptr;
    if (::rename(temporary.c_str(), link.c_str()) != 0) {
        *error = reason("cannot install", link);
        ::unlink(temporary.c_str());
        return nullptr;
    }
    return screen;
}

std::unique_ptr<ScreenMemory> ScreenMemory::open(const std::filesystem::path &link, std::string *error) {
    protocol::UniqueFd fd(::open(link.c_str(), O_RDWR | O_CLOEXEC));
    if (!fd) return *error = reason("cannot open", link), nullptr;
    // only the server's sealed memory: a file that another process could cut short would take the
    // mapping's pages with it, and this program with them
    int seals = ::fcntl(fd.get(), F_GET_SEALS);
    if (seals < 0 || (seals & (F_SEAL_SHRINK | F_SEAL_GROW)) != (F_SEAL_SHRINK | F_SEAL_GROW))
        return *error = "the screen " + link.string() + " is not the server's screen memory", nullptr;
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0) return *error = reason("cannot look at", link), nullptr;
    size_t size = static_cast<size_t>(status.st_size);
    if (size < sizeof(Header)) return *error = "the screen " + link.string() + " is too short", nullptr;
    // The server holds every page of the screen since its boot; mapping them all in this one call
    // costs half the processor time of faulting them in as the first drawing touches them.
    void *base = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd.get(), 0);
    if (base == MAP_FAILED) return *error = reason("cannot map", link), nullptr;
    // the program keeps the mapping only: the descriptor would otherwise be inherited by what it starts
    auto screen = std::make_unique<ScreenMemory>(protocol::UniqueFd(), base, size);
    const Header &h = screen->header();
    uint32_t width = h.width, height = h.height, stride = h.stride;
    uint64_t offset = h.pixels_offset;
    if (__atomic_load_n(&h.magic, __ATOMIC_ACQUIRE) != kMagic || width < 1 || height < 1 || width > 16384 ||
        height > 16384 || stride < width * 4 || offset < sizeof(Header) || offset > size ||
        uint64_t(stride) * height > size - offset)
        return *error = "the screen " + link.string() + " is not a screen", nullptr;
    screen->width_ = static_cast<int>(width);
    screen->height_ = static_cast<int>(height);
    screen->stride_ = static_cast<int>(stride);
    screen->pixels_offset_ = static_cast<size_t>(offset);
    return screen;
}

ScreenMemory::ScreenMemory(protocol::UniqueFd fd, void *base, size_t size)
    : fd_(std::move(fd)), base_(base), size_(size) {}

ScreenMemory::~ScreenMemory() { ::munmap(base_, size_); }

uint32_t *ScreenMemory::pixels() const {
    return reinterpret_cast<uint32_t *>(static_cast<char *>(base_) + pixels_offset_);
}

ScreenMemory::Lock::Lock(const ScreenMemory &screen) : mutex_(&screen.header().lock) {
    // a program that died holding the lock leaves the layout as it was; take it over
    if (pthread_mutex_lock(mutex_) == EOWNERDEAD) pthread_mutex_consistent(mutex_);
}

ScreenMemory::Lock::~Lock() { pthread_mutex_unlock(mutex_); }

// Not the private futex operations: waiters and wakers are different processes mapping one file.
void ScreenMemory::mark_changed() const {
    Header &h = header();
    __atomic_add_fetch(&h.changes, 1, __ATOMIC_SEQ_CST);
    if (__atomic_load_n(&h.change_waiters, __ATOMIC_SEQ_CST) != 0)
        ::syscall(SYS_futex, &h.changes, FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

uint32_t ScreenMemory::changes() const { return __atomic_load_n(&header().changes, __ATOMIC_SEQ_CST); }

uint32_t ScreenMemory::wait_change(uint32_t seen) const {
    Header &h = header();
    // counted before the count is looked at: a change made after the look finds the waiter and
    // wakes it, one made before it makes the futex return at once
    __atomic_add_fetch(&h.change_waiters, 1, __ATOMIC_SEQ_CST);
    if (__atomic_load_n(&h.changes, __ATOMIC_SEQ_CST) == seen)
        ::syscall(SYS_futex, &h.changes, FUTEX_WAIT, seen, nullptr, nullptr, 0);
    __atomic_sub_fetch(&h.change_waiters, 1, __ATOMIC_SEQ_CST);
    return changes();
}

gdi::Region ScreenMemory::visible_region(uint32_t hwnd) const {
    const Header &h = header();
    for (uint32_t i = 0; i < h.window_count && i < kMaxWindows; ++i) {
        const VisibleEntry &e = h.windows[i];
        if (e.hwnd != hwnd) continue;
        std::vector<gdi::Rect> rects;
        for (uint32_t r = 0; r < e.count && r < kMaxRects; ++r)
            rects.push_back({e.rects[r].left, e.rects[r].top, e.rects[r].right, e.rects[r].bottom});
        return gdi::Region::from_rects(rects);
    }
    return {};
}

void ScreenMemory::set_visible_regions(const std::vector<std::pair<uint32_t, gdi::Region>> &regions) {
    Header &h = header();
    uint32_t count = 0;
    for (const auto &[hwnd, region] : regions) {
        if (count == kMaxWindows) break;
        VisibleEntry &e = h.windows[count++];
        e.hwnd = hwnd;
        // a region too ragged for the table keeps its first rectangles only: the window then draws
        // less than it may, never more
        e.count = 0;
        for (const gdi::Rect &r : region.rects()) {
            if (e.count == kMaxRects) break;
            e.rects[e.count++] = {r.left, r.top, r.right, r.bottom};
        }
    }
    h.window_count = count;
}

}  // namespace ce::screen
