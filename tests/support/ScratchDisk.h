#pragma once

// Real disk failures for tests of the file writers, without Qt, so that every test program can use
// them: a small tmpfs that can be filled up or made read-only (mounting needs the privilege CI's
// root has; elsewhere the test says it cannot and skips that case), and a cap on the size of the
// files this process may write, which works for every user.

#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace stratavue::test {

// A tmpfs of a few pages mounted on a new folder of the temporary directory for the test's life.
class ScratchDisk {
public:
    // None when this process may not mount (not root, or no such right in a container).
    static std::unique_ptr<ScratchDisk> mount(std::size_t bytes)
    {
        std::string folder = (std::filesystem::temp_directory_path() / "stratavue-disk-XXXXXX").string();
        if (::mkdtemp(folder.data()) == nullptr)
            return nullptr;
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
        if (::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
            ::rmdir(folder.c_str());
            return nullptr;
        }
        return std::unique_ptr<ScratchDisk>(new ScratchDisk(folder, options));
    }

    ScratchDisk(const ScratchDisk&) = delete;
    ScratchDisk& operator=(const ScratchDisk&) = delete;
    ~ScratchDisk()
    {
        ::umount2(root_.c_str(), MNT_DETACH);
        ::rmdir(root_.c_str());
    }

    const std::filesystem::path& root() const { return root_; }

    // Takes every free block but `spareBytes` (rounded to pages) with a file of its own.
    void fill(std::size_t spareBytes = 0) const
    {
        const std::filesystem::path filler = root_ / ".filler";
        {
            std::ofstream out(filler, std::ios::binary);
            const std::vector<char> page(4096, 'f');
            while (out.write(page.data(), static_cast<std::streamsize>(page.size())))
                out.flush();
        }
        // Gives back the spare room from the end of the filler.
        struct stat status {};
        if (spareBytes > 0 && ::stat(filler.c_str(), &status) == 0) {
            const auto kept =
                status.st_size > static_cast<off_t>(spareBytes) ? status.st_size - static_cast<off_t>(spareBytes) : 0;
            if (::truncate(filler.c_str(), kept) != 0)
                return;
        }
    }

    // Mounts the same files again, read-only. False when the system refuses.
    bool makeReadOnly() const
    {
        return ::mount("tmpfs", root_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV,
                       options_.c_str()) == 0;
    }

private:
    ScratchDisk(std::string root, std::string options) : root_(std::move(root)), options_(std::move(options)) {}

    std::filesystem::path root_;
    std::string options_;
};

// While it lives, no file of this process can grow past `bytes`: a write beyond fails with EFBIG
// (the signal that would kill the process is ignored meanwhile), as on a disk that takes no more.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &previous_);
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = previous_;
        limit.rlim_cur = bytes;
        active_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }

    bool isActive() const { return active_; }

private:
    rlimit previous_{};
    void (*previousHandler_)(int) = SIG_DFL;
    bool active_ = false;
};

// The names in a folder, sorted, but a ScratchDisk's filler, to show that nothing was left behind.
inline std::vector<std::string> folderListing(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().filename() != ".filler")
            names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace stratavue::test
