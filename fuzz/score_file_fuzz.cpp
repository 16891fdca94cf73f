// libFuzzer target over the score file reader. The first byte picks the form of the rest: the raw
// bytes of a score file, or lines (split at LF) that are scrambled first, as a genuine file holds
// them, so that the record reader behind the checksums is reached too. After each load the list
// is saved and loaded again, which must give the same records in the same order.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "scores/score_file.h"
#include "scores/score_record.h"
#include "scores/scores_service.h"
#include "scores/scrambler.h"
#include "scratch_folder.h"

namespace {

std::vector<std::string> RecordTexts() {
  std::vector<std::string> texts;
  for (const cv::ScoreRef& r : cv::Highscores) texts.push_back(cv::ScoreRecordText(*r));
  return texts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& scratch = cv::fuzz::ScratchFolder();
  const std::string path = scratch + cv::kScoreFileName;
  if (size == 0) return 0;

  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string bytes;
  if (data[0] % 2 == 0) {
    bytes.assign(rest);
  } else {
    size_t begin = 0;
    for (int line = 0; begin <= rest.size(); ++line) {
      size_t end = rest.find('\n', begin);
      if (end == std::string_view::npos) end = rest.size();
      const std::string_view text = rest.substr(begin, end - begin);
      bytes += text.empty() ? std::string() : cv::Scramble(text, line == 0 ? cv::RegKey : "");
      bytes += "\r\n";
      begin = end + 1;
    }
  }
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
  }

  bool same = false;
  {
    const cv::fuzz::WorkingFolderGuard guard;
    cv::plat::ChangeDir(scratch);
    cv::ResetScoreState();
    cv::GetUniqueKey();
    cv::LoadScores();
    const std::vector<std::string> first = RecordTexts();
    cv::SaveScores();
    cv::LoadScores();
    const std::vector<std::string> second = RecordTexts();
    // The credentials settle after one round: the reader trims the token's ends.
    const std::string name = cv::RegName;
    const std::string pass = cv::RegPass;
    cv::SaveScores();
    cv::LoadScores();
    same = second == first && cv::RegName == name && cv::RegPass == pass;
  }
  if (!same) __builtin_trap();
  return 0;
}
