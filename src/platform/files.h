// Files, folders and 8-bit text lines ended by CR LF.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace cv::plat {

// What a path names, its links followed.
enum class FileKind {
  kNothing,  // nothing of that name (a link into nowhere too)
  kFile,     // a regular file
  kFolder,
  kFifo,
  kCharacterDevice,
  kBlockDevice,
  kSocket,
  kLinkLoop,  // links that never end in anything
};
FileKind KindOf(const std::string& path);
// The kind for a log line: "nothing", "a file", "a folder", "a FIFO", "a character device",
// "a block device", "a socket", "a loop of links".
const char* FileKindText(FileKind kind);
// The path as the player finds it: a relative one taken from the current folder.
std::string FullPath(const std::string& path);
// The last part of a path: the file's own name.
std::string FileNameOf(const std::string& path);
// The folder part of a path, with its trailing "/"; empty for a bare name (one in the current
// folder).
std::string FolderOf(const std::string& path);
// Changes the current folder; a change that fails leaves it where it was and returns false.
bool ChangeDir(const std::string& path);
std::string CurrentDir();
// The folder that holds the running executable, with a trailing "/".
std::string ProgramDir();
// Tests lay out a program folder of their own; an empty path goes back to the executable's.
void SetProgramDirForTesting(const std::string& path);
bool DeleteFile(const std::string& path);
// Creates (or empties) a file.
bool CreateEmptyFile(const std::string& path);
// Whether a new file can be made in the folder (a trailing "/" optional): found by making and
// removing one, since permission bits say nothing for root, a read-only mount or an immutable folder.
bool FolderWritable(const std::string& folder);
// Makes the folder and every missing folder above it, private to this user. False when a folder
// of that name is not there afterwards, with *failure (when given) naming the folder that could
// not be made and why.
bool MakeFolders(const std::string& path, std::string* failure = nullptr);
// The folder this user keeps the program's own files in, with a trailing "/" (not made here):
// maker/program/ in $XDG_DATA_HOME when that is an absolute path, in ~/.local/share otherwise.
// The home folder is $HOME, or the password database's when HOME is unset or empty; with neither,
// the result is empty. When the folder lies under the home folder, *home (when given) names it:
// a home that is not there is no place to make one.
std::string PlayerFolder(const std::string& maker, const std::string& program, std::string* home = nullptr);

// Reads lines: the bytes up to the next LF, a NUL byte or the end of the file; CR bytes are dropped.
// Only a regular file is read (a FIFO would block the open or never end, a device such as
// /dev/zero never ends): it is opened without blocking and looked at before any byte is read, and
// no more than max_bytes of it are read, what lies past them being left as if the file ended there.
class TextReader {
 public:
  enum class Found {
    kFile,        // a regular file, open for reading
    kNothing,     // nothing of that name (ENOENT, a dangling link) or a path through a file (ENOTDIR)
    kUnreadable,  // there, but it could not be opened or read: problem() says why
    kNotAFile,    // a FIFO, a device, a folder, a socket: problem() says which
  };
  // Far above any settings or score file the program writes, and small enough to hold.
  static constexpr size_t kDefaultMaxBytes = size_t{64} << 20;

  TextReader() = default;
  explicit TextReader(const std::string& path, size_t max_bytes = kDefaultMaxBytes);
  ~TextReader();
  TextReader(const TextReader&) = delete;
  TextReader& operator=(const TextReader&) = delete;

  // What the path turned out to be. A read that fails part-way turns kFile into kUnreadable, so
  // a caller that must not replace what it could not read looks again once it has read.
  Found found() const { return found_; }
  // Why the file is not read: the system's text for kUnreadable ("Permission denied"), what is
  // there for kNotAFile ("a FIFO", FileKindText's words); empty otherwise.
  const std::string& problem() const { return problem_; }
  bool IsOpen() const { return fd_ >= 0; }
  // True once the end of the file, or of the bytes allowed, has been reached.
  bool Eof() const { return eof_; }
  // True when the file goes on past the bytes allowed: it was not read whole, so it is no more a
  // file to replace than an unreadable one.
  bool StoppedEarly() const { return stopped_early_; }
  // Whether the open file is this user's own (the effective user's) and no one else's to read or
  // write (mode 0600), as the files a program makes for itself are; taken from the open file, so a
  // name changed since it was looked at cannot pass another's file off.
  bool OwnPrivate() const { return own_private_; }
  // The next line. A line longer than max_length is read to its end but comes back with
  // *too_long set (when given) and its text cut at max_length, so hostile files stay bounded.
  std::string ReadLine(size_t max_length = std::string::npos, bool* too_long = nullptr);
  void Close();

 private:
  // The next byte, or -1 at the end; Peek leaves it to be read.
  int Next();
  int Peek();
  bool Fill();

  int fd_ = -1;
  Found found_ = Found::kNothing;
  std::string problem_;
  bool eof_ = true;
  bool stopped_early_ = false;
  bool own_private_ = false;
  bool drained_ = false;  // no byte is left to read
  size_t bytes_left_ = 0;  // of the bytes allowed
  std::vector<char> buffer_;
  size_t at_ = 0;
  size_t end_ = 0;
};

// Opens a file to read as TextReader does: a regular file only, looked at before it is opened (no
// device is opened at all) and again once open, and never waiting (a FIFO's open waits for a
// writer). -1 for anything else, with *found (when given) saying what is there and *problem why.
int OpenFileToRead(const std::string& path, TextReader::Found* found = nullptr, std::string* problem = nullptr);

// Writes lines of 8-bit characters, each followed by CR LF, each line whole at the end of the file
// in one write: several programs writing one file (copies of the game sharing a log) interleave
// whole lines and never write over each other's. Nothing is held back, so a crash loses nothing.
class TextWriter {
 public:
  TextWriter() = default;
  ~TextWriter();
  TextWriter(const TextWriter&) = delete;
  TextWriter& operator=(const TextWriter&) = delete;

  // Creates the file, or empties an old one; opening never waits (a FIFO with no reader fails).
  bool Open(const std::string& path);
  bool IsOpen() const { return fd_ >= 0; }
  void WriteLine(std::string_view line);
  // Every line is with the operating system once WriteLine returns; kept for callers that say so.
  void Flush() {}
  // False when any write failed.
  bool Close();

 private:
  int fd_ = -1;
  bool failed_ = false;
};

// An exclusive advisory lock on a file of its own, held while the object lives, so that two copies
// of the program sharing a folder read and replace a file one after the other. The guarded file is
// replaced by rename, so the lock is never taken on it. The lock file is opened without following
// a link, so nothing is ever made outside the folder; where it cannot be opened or made (a folder
// that takes no new file, a link in its place) the folder that holds it is locked instead.
//
// The lock is waited for while another holder keeps it. After each try that found it held,
// still_waiting (when given) hears how long the wait has lasted and answers whether to go on; without
// it the wait lasts for as long as it takes.
class FileLock {
 public:
  enum class Outcome {
    kHeld,     // this object holds the lock
    kNoLocks,  // none can be had here at all (a file system that gives none, a folder that is not
               // there): the caller goes on without, since no other copy can hold one either
    kGivenUp,  // still_waiting ended the wait while another holder kept the lock
  };

  explicit FileLock(const std::string& lock_path,
                    const std::function<bool(int waited_ms)>& still_waiting = {});
  ~FileLock();
  FileLock(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  Outcome outcome() const { return outcome_; }
  // How long the lock was waited for, in milliseconds.
  int WaitedMs() const { return waited_ms_; }

 private:
  int fd_ = -1;
  Outcome outcome_ = Outcome::kNoLocks;
  int waited_ms_ = 0;
};

// How a file was saved.
enum class Saved {
  kNot,       // nothing written: the old file is as it was
  kReplaced,  // written whole beside it and renamed over it
  kInPlace,   // rewritten in place, since no new file could be made beside it
  kRefused,   // nothing written: what is there is no regular file (SaveResult::found says what)
};

struct SaveOptions {
  // The file is made with mode 0600 whatever the old one had (and a file rewritten in place is made
  // 0600 first), so nothing it holds is ever on disk readable by others; else 0666 less the umask.
  bool private_file = false;
  // Whether a file whose folder takes no new file may be rewritten in place as the last resort.
  bool in_place_allowed = true;
};

struct SaveResult {
  Saved saved = Saved::kNot;
  // The file written, or that would have been: the path, or where the links it is kept as lead.
  std::string file;
  // For kRefused, what is at file.
  FileKind found = FileKind::kNothing;
  // For kInPlace, why no new file could be made beside it (errno): EACCES, EPERM or EROFS when the
  // folder takes none, ENOSPC or EDQUOT when the disk has no room for one (no inode left).
  int in_place_because = 0;
  // For kNot, the error of the step that failed: EBUSY for a rename over a file that is a mount
  // point of its own (a read-only bind mount), EPERM for an immutable file, ENOSPC for a full disk.
  int error = 0;
};

// Whether the error of a file that could not be made says the disk has no room for a new one.
bool NoRoomForANewFile(int error);

// Whether path itself (a link not followed) is a regular file of this user's own with mode 0600.
bool IsOwnPrivateFile(const std::string& path);

// Makes an empty file of this program's own beside file, "<file>.<process>-<random><ending>" (mode
// 0600), exclusively, as the temporary files of a save are: a name that is taken (another writer's,
// or one a crash left) is passed over, never removed. Its name, or empty when none could be made,
// with *error (when given) the system's reason.
std::string MakeOwnFile(const std::string& file, const std::string& ending, int* error = nullptr);

// Writes the lines, each followed by CR LF, to a temporary file of this writer's own (made
// exclusively beside the file) and renames it over the file, so a crash or a full disk never
// leaves half a file and two writers never meet on one temporary name; a temporary file this
// writer did not make is never touched. A file kept as a symbolic link is saved through it:
// beside the link's target, over the target. Only a regular file is replaced, or one made where
// there is none: anything else there (a FIFO, a device, a folder, a socket, a loop of links) is
// refused untouched. When no temporary file can be made (a folder that takes no new file, a disk
// with no inode left) the file is rewritten in place as the last resort, when the options allow:
// the room for its new bytes is had on disk first, so a full disk still leaves it whole.
SaveResult SaveLines(const std::string& path, const std::vector<std::string>& lines,
                     const SaveOptions& options = {});
// The file a save of path writes: path itself, or where the links it is kept as lead.
std::string SavedFileOf(const std::string& path);

}  // namespace cv::plat
