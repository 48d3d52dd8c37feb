#include "document/RecoveryManifest.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <utility>

#include "platform/OsError.h"

namespace kestrune {

namespace {

constexpr const char* kPrefix = "kestrune-";
constexpr const char* kSuffix = ".recovery";
constexpr const char* kFirstLine = "kestrune recovery 1";

std::string WithSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

// One value per line: a backslash and a line break inside a path are escaped.
std::string Escape(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

std::string Unescape(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            ++i;
            out += s[i] == 'n' ? '\n' : s[i];
        } else {
            out += s[i];
        }
    }
    return out;
}

struct FdCloser {
    int fd;
    ~FdCloser() {
        if (fd >= 0) ::close(fd);
    }
};

// Writes all of `body` from the file's start; 0, or the error code.
int WriteAll(int fd, const std::string& body) {
    std::size_t done = 0;
    while (done < body.size()) {
        const ssize_t n =
            ::pwrite(fd, body.data() + done, body.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n < 0 ? errno : ENOSPC;
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

}  // namespace

RecoveryManifest::RecoveryManifest(std::string folder)
    : path(WithSlash(std::move(folder)) + kPrefix + std::to_string(::getpid()) + kSuffix) {}

RecoveryManifest::~RecoveryManifest() {
    if (!kept) Remove();
}

void RecoveryManifest::Write(RecoveryRecord record, const std::string& folder) {
    const std::string wanted = WithSlash(folder) + kPrefix + std::to_string(::getpid()) + kSuffix;
    if (wanted != path) {
        Remove();
        path = wanted;
    }
    record.pid = ::getpid();
    record.started = ProcessStart(record.pid);
    std::ostringstream text;
    text << kFirstLine << '\n'
         << "pid " << record.pid << '\n'
         << "started " << record.started << '\n'
         << "modified " << (record.modified ? 1 : 0) << '\n'
         << "source " << Escape(record.source) << '\n'
         << "current " << Escape(record.current) << '\n';
    for (const auto& f : record.files) text << "file " << Escape(f) << '\n';
    text << "end\n";
    const std::string body = text.str();

    if (written > 0 && RewriteInPlace(body)) return;

    // The first write (or one after the file went): a complete file takes the name at once, so
    // that no reader ever finds the name with half a manifest behind it.
    const std::string temporary = path + ".new";
    FdCloser file{::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)};
    if (file.fd < 0) RaiseLastOSError(temporary);
    if (const int code = WriteAll(file.fd, body); code != 0) {
        ::unlink(temporary.c_str());
        RaiseOSError(code, temporary);
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int code = errno;
        ::unlink(temporary.c_str());
        RaiseOSError(code, path);
    }
    written = body.size();
}

bool RecoveryManifest::RewriteInPlace(const std::string& body) {
    // The same file keeps its blocks: replacing it by a rename would free the old one's, which
    // on a volume that discards freed blocks makes every commit wait for the disk. A reader
    // stops at the "end" line, so bytes left over from a longer manifest after it mean nothing;
    // they are cut off all the same. Only a dead process's manifest is ever read, so no reader
    // sees the file between the write and the cut.
    FdCloser file{::open(path.c_str(), O_WRONLY | O_CLOEXEC)};
    if (file.fd < 0) return false;  // gone: written afresh
    if (const int code = WriteAll(file.fd, body); code != 0) RaiseOSError(code, path);
    if (body.size() < written && ::ftruncate(file.fd, static_cast<off_t>(body.size())) != 0)
        RaiseLastOSError(path);
    written = body.size();
    return true;
}

void RecoveryManifest::Remove() noexcept {
    ::unlink(path.c_str());
    written = 0;
}

std::optional<RecoveryRecord> RecoveryManifest::Read(const std::string& manifest) {
    std::ifstream in(manifest);
    std::string line;
    if (!std::getline(in, line) || line != kFirstLine) return std::nullopt;
    RecoveryRecord r;
    bool complete = false;
    while (std::getline(in, line)) {
        if (line == "end") {
            complete = true;
            break;
        }
        const auto space = line.find(' ');
        const std::string key = line.substr(0, space);
        const std::string value =
            space == std::string::npos ? "" : Unescape(line.substr(space + 1));
        try {
            if (key == "pid")
                r.pid = std::stoi(value);
            else if (key == "started")
                r.started = std::stoull(value);
            else if (key == "modified")
                r.modified = value == "1";
            else if (key == "source")
                r.source = value;
            else if (key == "current")
                r.current = value;
            else if (key == "file")
                r.files.push_back(value);
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
    if (!complete || r.pid <= 0) return std::nullopt;
    return r;
}

std::vector<OrphanManifest> RecoveryManifest::FindOrphans(const std::string& folder) {
    const std::string dir = WithSlash(folder);
    std::vector<std::pair<long long, OrphanManifest>> found;
    std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(dir.c_str()), &::closedir);
    if (!d) return {};
    const std::string prefix = kPrefix, suffix = kSuffix;
    while (const dirent* e = ::readdir(d.get())) {
        const std::string name = e->d_name;
        if (name.size() <= prefix.size() + suffix.size() || name.rfind(prefix, 0) != 0 ||
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        const std::string path = dir + name;
        auto record = Read(path);
        // The name must be the writer's own: a manifest never speaks for another process.
        if (!record || name != prefix + std::to_string(record->pid) + suffix) continue;
        if (ProcessRuns(record->pid, record->started)) continue;
        struct stat st {};
        const long long when = ::stat(path.c_str(), &st) == 0 ? st.st_mtime : 0;
        found.push_back({when, {path, std::move(*record)}});
    }
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<OrphanManifest> orphans;
    for (auto& f : found) orphans.push_back(std::move(f.second));
    return orphans;
}

void RecoveryManifest::Discard(const OrphanManifest& orphan) noexcept {
    for (const auto& f : orphan.record.files) ::unlink(f.c_str());
    if (!orphan.record.current.empty()) ::unlink(orphan.record.current.c_str());
    ::unlink(orphan.path.c_str());
}

bool RecoveryManifest::ProcessRuns(int pid, unsigned long long started) {
    if (pid <= 0) return false;
    if (::kill(pid, 0) != 0 && errno != EPERM) return false;
    // The PID is taken: by the same process only when it started at the same moment.
    const unsigned long long now = ProcessStart(pid);
    return started == 0 || now == 0 || now == started;
}

unsigned long long RecoveryManifest::ProcessStart(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The command name (field 2) may hold spaces and parentheses: count from the last ')'.
    const auto close = all.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(all.substr(close + 2));
    std::string field;
    // Fields 3 … 21, then field 22 is the start time.
    for (int i = 3; i <= 21; ++i)
        if (!(fields >> field)) return 0;
    unsigned long long started = 0;
    fields >> started;
    return started;
}

}  // namespace kestrune
