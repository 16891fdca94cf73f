// Files, folders and 8-bit text lines ended by CR LF.
#pragma once

#include <cstdio>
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
// the result is empty.
std::string PlayerFolder(const std::string& maker, const std::string& program);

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
// replaced by rename, so the lock is never taken on it. A lock that cannot be had within wait_ms
// (another copy holds it) or at all (a folder that takes no new file) is simply not held: the
// caller goes on without it rather than stall or lose a save.
class FileLock {
 public:
  FileLock(const std::string& lock_path, int wait_ms);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  bool Held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// Writes the lines, each followed by CR LF, to a temporary file beside path and renames it over
// path, so a crash or a full disk never leaves half a file. False (and the old file kept) on failure.
bool WriteLinesAtomically(const std::string& path, const std::vector<std::string>& lines);
// The same for a file only its owner may read: the new file is created with mode 0600 whatever
// the old one had, so nothing it holds is ever on disk readable by others.
bool WritePrivateLinesAtomically(const std::string& path, const std::vector<std::string>& lines);

}  // namespace cv::plat
