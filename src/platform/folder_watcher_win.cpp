// Windows: ReadDirectoryChangesW on each root, its whole tree at once.
#ifdef _WIN32
#include <windows.h>

#include <algorithm>
#include <utility>

#include "platform/folder_watcher.h"
#include "platform/paths.h"

namespace platform {
namespace {

constexpr DWORD kFilter = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME |
                          FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE;
constexpr size_t kBufBytes = 64 * 1024;  // the most a network share accepts
// WaitForMultipleObjects takes at most 64 handles; one is the wake event.
constexpr size_t kMaxRoots = MAXIMUM_WAIT_OBJECTS - 1;

std::wstring widen(const std::string& s) {
  if (s.empty()) return {};
  // The first call only measures: with no output buffer it returns the number of wide characters
  // needed, and the second call fills exactly that many.
  const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

// len counts wchar_t units, not bytes, and p need not end in a NUL.
std::string narrow(const wchar_t* p, size_t len) {
  if (len == 0) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, p, static_cast<int>(len), nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, p, static_cast<int>(len), s.data(), n, nullptr, nullptr);
  return s;
}

class Handle {
 public:
  explicit Handle(HANDLE h = nullptr) : h_(h) {}
  Handle(Handle&& o) noexcept : h_(std::exchange(o.h_, nullptr)) {}
  Handle& operator=(Handle&&) = delete;
  ~Handle() {
    if (h_ && h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
  }
  HANDLE get() const { return h_; }
  // CreateEventW fails with null but CreateFileW with INVALID_HANDLE_VALUE, so both count as no
  // handle.
  bool ok() const { return h_ && h_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE h_;
};

// One root's pending read; the buffer stays until the read is cancelled.
struct RootWatch {
  RootWatch(std::string r, HANDLE d) : root(std::move(r)), dir(d) {}
  std::string root;
  Handle dir;
  Handle event{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  // The system writes to ov and buf while a read is pending, so neither may move. The watcher
  // therefore holds each RootWatch by unique_ptr, and its vector can grow freely.
  OVERLAPPED ov{};
  // ReadDirectoryChangesW needs a DWORD-aligned buffer, hence the element type: 65536 / 4 = 16384
  // elements.
  std::vector<DWORD> buf = std::vector<DWORD>(kBufBytes / sizeof(DWORD));

  // Starts one read of the whole tree; a completed read has to be armed again to report more. The
  // event is manual-reset, so it is cleared first, or the next wait would see the old completion.
  bool arm() {
    ResetEvent(event.get());
    ov = OVERLAPPED{};
    ov.hEvent = event.get();
    return ReadDirectoryChangesW(dir.get(), buf.data(), static_cast<DWORD>(kBufBytes), TRUE,
                                 kFilter, nullptr, &ov, nullptr) != 0;
  }
  // Cancelling only asks for the end of the read. The last argument TRUE waits until it has ended,
  // because the system may write to buf and ov up to then, and both are freed right after this
  // body.
  ~RootWatch() {
    if (!dir.ok()) return;
    CancelIoEx(dir.get(), &ov);
    DWORD n = 0;
    GetOverlappedResult(dir.get(), &ov, &n, TRUE);
  }
};

class WinWatcher final : public FolderWatcher {
 public:
  explicit WinWatcher(FolderFilter filter) : filter_(std::move(filter)) {}

  common::Status addRoot(const std::string& rootIn) override {
    const std::string root = cleanPath(rootIn);
    for (const auto& r : roots_) {
      if (r->root == root) return {};
    }
    // The limit is 63 roots. One more gets an error here and also a Limited event, which the next
    // wait hands out.
    if (roots_.size() >= kMaxRoots) {
      pending_.push_back({WatchEvent::Kind::Limited, root, true});
      return common::fail("watch " + root + ": too many roots");
    }
    // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a folder, and FILE_FLAG_OVERLAPPED
    // makes the read asynchronous. The share flags let other programs go on writing, renaming and
    // deleting.
    auto w = std::make_unique<RootWatch>(
        root, CreateFileW(widen(root).c_str(), FILE_LIST_DIRECTORY,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED,
                          nullptr));
    if (!w->dir.ok() || !w->event.ok() || !w->arm()) {
      return common::fail("watch " + root + ": cannot be watched");
    }
    roots_.push_back(std::move(w));
    return {};
  }

  void removeRoot(const std::string& rootIn) override {
    const std::string root = cleanPath(rootIn);
    // Erasing the entry runs ~RootWatch, which ends the pending read before the buffer goes.
    std::erase_if(roots_, [&](const auto& r) { return r->root == root; });
  }

  std::vector<WatchEvent> wait(std::chrono::milliseconds timeout) override {
    std::vector<WatchEvent> out = std::exchange(pending_, {});
    std::vector<HANDLE> handles{wake_.get()};
    for (const auto& r : roots_) handles.push_back(r->event.get());
    // Events already in hand are not held back: the wait then only polls.
    const DWORD ms = out.empty() ? static_cast<DWORD>(timeout.count()) : 0;
    WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, ms);
    ResetEvent(wake_.get());
    for (const auto& r : roots_) {
      // Several roots can be ready at once while the wait above reports one handle, so each event
      // is polled by itself.
      if (WaitForSingleObject(r->event.get(), 0) != WAIT_OBJECT_0) continue;
      DWORD bytes = 0;
      if (!GetOverlappedResult(r->dir.get(), &r->ov, &bytes, FALSE) || bytes == 0) {
        // The buffer overflowed: what changed is unknown.
        out.push_back({WatchEvent::Kind::Overflow, r->root, true});
      } else {
        read(*r, out);
      }
      // Comes after read(), since a new read may overwrite the buffer that read() walks.
      r->arm();
    }
    return out;
  }

  void wake() override { SetEvent(wake_.get()); }

 private:
  // Walks the records in the buffer. NextEntryOffset counts bytes from the current record, and 0
  // marks the last one. FileNameLength is in bytes as well: 10 means 5 characters.
  void read(const RootWatch& r, std::vector<WatchEvent>& out) {
    const auto* base = reinterpret_cast<const char*>(r.buf.data());
    for (size_t off = 0;;) {
      const auto* fni = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(base + off);
      std::string full =
          joinPath(r.root, narrow(fni->FileName, fni->FileNameLength / sizeof(wchar_t)));
      if (passes(r.root, full)) {
        const DWORD attrs = GetFileAttributesW(widen(full).c_str());
        // Gone: whether it was a folder is unknown, so it is treated as one.
        const bool folder =
            attrs == INVALID_FILE_ATTRIBUTES || (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0;
        // The filter is asked about the path itself only when it is an existing folder. Files, and
        // paths already gone, are reported once their parent folders have passed.
        if (!folder || attrs == INVALID_FILE_ATTRIBUTES || !filter_ || filter_(full)) {
          out.push_back({WatchEvent::Kind::Changed, std::move(full), folder});
        }
      }
      if (fni->NextEntryOffset == 0) break;
      off += fni->NextEntryOffset;
    }
  }

  // Every folder between the root and the path's own folder passes the filter.
  bool passes(const std::string& root, const std::string& full) const {
    if (!filter_) return true;
    const char sep = separator(PathStyle::Windows);
    // The search starts past the separator after the root, so the root itself is not put to the
    // filter. For root C:\a and path C:\a\b\c.txt it starts at 5, finds the separator at 6 and
    // tests C:\a\b; the last part, c.txt, is left to the caller.
    for (size_t i = full.find(sep, root.size() + 1); i != std::string::npos;
         i = full.find(sep, i + 1)) {
      if (!filter_(full.substr(0, i))) return false;
    }
    return true;
  }

  FolderFilter filter_;
  // Manual-reset, so a wake() that comes before the wait still ends it; wait() clears it
  // afterwards, and several wakes may merge into one.
  Handle wake_{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  std::vector<std::unique_ptr<RootWatch>> roots_;
  // Events raised outside wait(), handed out first by the next call.
  std::vector<WatchEvent> pending_;
};

}  // namespace

common::Result<std::unique_ptr<FolderWatcher>> makeFolderWatcher(FolderFilter filter) {
  return std::make_unique<WinWatcher>(std::move(filter));
}

}  // namespace platform
#endif  // _WIN32
