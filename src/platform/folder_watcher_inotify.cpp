// Linux: inotify, one watch per folder. A folder created or moved in is
// watched as soon as its event is read; one moved out or deleted is let go.
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <unordered_map>
#include <utility>

#include "platform/dir_listing.h"
#include "platform/folder_watcher.h"
#include "platform/paths.h"

namespace platform {
namespace {

constexpr uint32_t kMask = IN_CREATE | IN_DELETE | IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB |
                           IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR | IN_DONT_FOLLOW |
                           IN_EXCL_UNLINK;

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  Fd& operator=(Fd&&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

bool isUnder(const std::string& path, const std::string& dir) {
  return path.size() > dir.size() && path.compare(0, dir.size(), dir) == 0 &&
         (dir.back() == '/' || path[dir.size()] == '/');
}

class InotifyWatcher final : public FolderWatcher {
 public:
  InotifyWatcher(Fd in, Fd wakeFd, FolderFilter filter)
      : in_(std::move(in)), wake_(std::move(wakeFd)), filter_(std::move(filter)) {}

  common::Status addRoot(const std::string& rootIn) override {
    const std::string root = cleanPath(rootIn);
    if (roots_.count(root)) return {};
    struct stat st{};
    if (::stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      return common::fail("watch " + root + ": not a folder");
    }
    roots_.insert(root);
    walk(root, root, /*report=*/false);
    if (!wds_.count(root)) {
      roots_.erase(root);
      return common::fail("watch " + root + ": cannot be watched");
    }
    return {};
  }

  void removeRoot(const std::string& rootIn) override {
    const std::string root = cleanPath(rootIn);
    if (!roots_.erase(root)) return;
    limited_.erase(root);
    // Folders still under another root stay watched.
    for (const auto& r : roots_) {
      if (isUnder(root, r)) return;
    }
    unwatch(root);
  }

  std::vector<WatchEvent> wait(std::chrono::milliseconds timeout) override {
    std::vector<WatchEvent> out = std::exchange(pending_, {});
    pollfd fds[2] = {{in_.get(), POLLIN, 0}, {wake_.get(), POLLIN, 0}};
    const int ms = out.empty() ? static_cast<int>(timeout.count()) : 0;
    if (::poll(fds, 2, ms) <= 0) return out;
    if (fds[1].revents & POLLIN) {
      uint64_t n;
      (void)!::read(wake_.get(), &n, sizeof n);
    }
    if (fds[0].revents & POLLIN) readEvents(out);
    auto more = std::exchange(pending_, {});
    out.insert(out.end(), more.begin(), more.end());
    return out;
  }

  void wake() override {
    const uint64_t one = 1;
    (void)!::write(wake_.get(), &one, sizeof one);
  }

 private:
  // Watches dir and the folders under it that pass the filter. report:
  // every folder met is also announced, so its files get indexed (a folder
  // moved in arrives whole, with no event for what it holds).
  void walk(const std::string& top, const std::string& root, bool report) {
    std::vector<std::string> todo{top};
    while (!todo.empty()) {
      std::string dir = std::move(todo.back());
      todo.pop_back();
      // A root given through a link is followed; links below it are not.
      const uint32_t mask = dir == root ? (kMask & ~IN_DONT_FOLLOW) : kMask;
      const int wd = ::inotify_add_watch(in_.get(), dir.c_str(), mask);
      if (wd < 0) {
        if (errno == ENOSPC && limited_.insert(root).second) {
          pending_.push_back({WatchEvent::Kind::Limited, root, true});
        }
        continue;  // gone meanwhile, unreadable, or over the limit
      }
      if (auto old = wds_.find(dir); old != wds_.end() && old->second != wd) {
        paths_.erase(old->second);
      }
      paths_[wd] = dir;
      wds_[dir] = wd;
      auto entries = listFolder(dir);
      if (!entries) continue;
      for (const auto& e : *entries) {
        if (e.kind != EntryKind::Folder) continue;
        std::string sub = joinPath(dir, e.name);
        if (filter_ && !filter_(sub)) continue;
        todo.push_back(std::move(sub));
      }
    }
    if (report) pending_.push_back({WatchEvent::Kind::Changed, top, true});
  }

  // Lets go of dir and every watched folder under it.
  void unwatch(const std::string& dir) {
    for (auto it = wds_.begin(); it != wds_.end();) {
      if (it->first == dir || isUnder(it->first, dir)) {
        ::inotify_rm_watch(in_.get(), it->second);
        paths_.erase(it->second);
        it = wds_.erase(it);
      } else {
        ++it;
      }
    }
  }

  std::string rootOf(const std::string& path) const {
    for (const auto& r : roots_) {
      if (path == r || isUnder(path, r)) return r;
    }
    return {};
  }

  void readEvents(std::vector<WatchEvent>& out) {
    alignas(inotify_event) char buf[65536];
    for (;;) {
      const ssize_t n = ::read(in_.get(), buf, sizeof buf);
      if (n <= 0) return;  // EAGAIN: all read
      for (ssize_t off = 0; off < n;) {
        const auto* ev = reinterpret_cast<const inotify_event*>(buf + off);
        off += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
        handle(*ev, out);
      }
    }
  }

  void handle(const inotify_event& ev, std::vector<WatchEvent>& out) {
    if (ev.mask & IN_Q_OVERFLOW) {
      // Which folders lost events is unknown: every root is rescanned, and
      // watched again in case folders were created meanwhile.
      for (const auto& r : roots_) {
        out.push_back({WatchEvent::Kind::Overflow, r, true});
        walk(r, r, false);
      }
      return;
    }
    auto it = paths_.find(ev.wd);
    if (it == paths_.end()) return;
    if (ev.mask & IN_IGNORED) {
      wds_.erase(it->second);
      paths_.erase(it);
      return;
    }
    if (ev.len == 0 || ev.name[0] == '\0') return;  // the folder itself
    std::string full = joinPath(it->second, ev.name);
    if (ev.mask & IN_ISDIR) {
      if (filter_ && !filter_(full)) return;
      if (ev.mask & (IN_CREATE | IN_MOVED_TO)) {
        walk(full, rootOf(full), true);
      } else if (ev.mask & (IN_DELETE | IN_MOVED_FROM)) {
        unwatch(full);
        out.push_back({WatchEvent::Kind::Changed, std::move(full), true});
      }
      return;
    }
    out.push_back({WatchEvent::Kind::Changed, std::move(full)});
  }

  Fd in_;
  Fd wake_;
  FolderFilter filter_;
  std::set<std::string> roots_;
  std::set<std::string> limited_;  // roots already reported as Limited
  std::unordered_map<int, std::string> paths_;
  std::unordered_map<std::string, int> wds_;
  std::vector<WatchEvent> pending_;
};

}  // namespace

common::Result<std::unique_ptr<FolderWatcher>> makeFolderWatcher(FolderFilter filter) {
  Fd in(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  if (in.get() < 0) return common::fail(std::string("inotify: ") + std::strerror(errno));
  Fd wakeFd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
  if (wakeFd.get() < 0) return common::fail(std::string("eventfd: ") + std::strerror(errno));
  return std::make_unique<InotifyWatcher>(std::move(in), std::move(wakeFd), std::move(filter));
}

}  // namespace platform
