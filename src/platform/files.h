// Files, folders and 8-bit text lines ended by CR LF.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace cv::plat {

// 0 nothing of that name, 1 a file, 2 a folder.
int FileType(const std::string& path);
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
// Creates a folder unless it exists; true when a folder of that name is there afterwards.
bool MakeFolder(const std::string& path);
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
class TextReader {
 public:
  TextReader() = default;
  explicit TextReader(const std::string& path);
  ~TextReader();
  TextReader(const TextReader&) = delete;
  TextReader& operator=(const TextReader&) = delete;

  bool IsOpen() const { return file_ != nullptr; }
  // True once the end of the file has been reached.
  bool Eof() const;
  // The next line. A line longer than max_length is read to its end but comes back with
  // *too_long set (when given) and its text cut at max_length, so hostile files stay bounded.
  std::string ReadLine(size_t max_length = std::string::npos, bool* too_long = nullptr);
  void Close();

 private:
  std::FILE* file_ = nullptr;
  bool eof_ = true;
};

// Writes lines of 8-bit characters, each followed by CR LF.
class TextWriter {
 public:
  TextWriter() = default;
  ~TextWriter();
  TextWriter(const TextWriter&) = delete;
  TextWriter& operator=(const TextWriter&) = delete;

  // Creates the file, replacing an old one.
  bool Open(const std::string& path);
  bool IsOpen() const { return file_ != nullptr; }
  void WriteLine(std::string_view line);
  // Pushes what was written to the operating system, so a crash loses nothing already logged.
  void Flush();
  // False when any write failed.
  bool Close();

 private:
  std::FILE* file_ = nullptr;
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
  kInPlace,   // rewritten in place, since its folder takes no new file
};

// Writes the lines, each followed by CR LF, to a temporary file of this writer's own (made
// exclusively beside the file) and renames it over the file, so a crash or a full disk never
// leaves half a file and two writers never meet on one temporary name; a temporary file this
// writer did not make is never touched. A file kept as a symbolic link is saved through it:
// beside the link's target, over the target. When no temporary file can be made there (a folder
// that takes no new file) the file is rewritten in place as the last resort, its size reserved
// first, so a full disk still leaves it whole. private_file: the new file is created with mode
// 0600 whatever the old one had (and a file rewritten in place is made 0600 first), so nothing it
// holds is ever on disk readable by others; else 0666 less the umask.
Saved SaveLines(const std::string& path, const std::vector<std::string>& lines, bool private_file);
// The file a save of path writes: path itself, or where the links it is kept as lead.
std::string SavedFileOf(const std::string& path);

// SaveLines without the last resort: the file is replaced whole or not at all. False (and the old
// file kept) on failure.
bool WriteLinesAtomically(const std::string& path, const std::vector<std::string>& lines);
bool WritePrivateLinesAtomically(const std::string& path, const std::vector<std::string>& lines);

}  // namespace cv::plat
