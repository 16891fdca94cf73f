// Copies of the program side by side: child processes that share the test's folder, each running
// up to a common start and then on together, the way two copies of the game share one folder.
#pragma once

#include <functional>
#include <string>

namespace cv::test {

// Forks `copies` processes. Each runs prepare(k) (k from 0), then waits until every copy has
// prepared, then runs act(k) at the same moment as the others and ends. Returns an empty text when
// every copy ended with success, else what went wrong ("copy 2 ended with code 1", say). A copy
// that does not prepare within a minute is reported, never waited for without end.
std::string RunCopiesTogether(int copies, const std::function<void(int)>& prepare,
                              const std::function<void(int)>& act);

}  // namespace cv::test
