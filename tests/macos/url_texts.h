#pragma once
// URL texts that an NSURL would refuse or change (escapes, separators,
// blanks, non-ASCII): each must reach the run thread and Java unchanged.

#include <string>
#include <vector>

inline const std::vector<std::string>& urlTexts() {
  static const std::vector<std::string> texts = {
      "qvdemo://two?x=%41",
      "qvdemo://d?q=1%262",
      "qvdemo://d?a=1&b=2",
      "qvdemo://d/page#part",
      "qvdemo://d/two words and more",
      "qvdemo://öffnen/grüße?名前=値",
  };
  return texts;
}
