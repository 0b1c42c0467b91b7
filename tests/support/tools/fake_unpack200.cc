// Stand-in for a JRE's unpack200: "fake_unpack200 X.p2 X" turns the packed
// form (the line "STANDIN-PACK200" followed by the file's bytes in reverse
// order) into X. Anything else produces nothing and exits with 1.

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) return 1;
  const std::string packed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string magic = "STANDIN-PACK200\n";
  if (packed.compare(0, magic.size(), magic) != 0) return 1;
  std::string data = packed.substr(magic.size());
  std::reverse(data.begin(), data.end());
  std::ofstream out(argv[2], std::ios::binary);
  out << data;
  return out.good() ? 0 : 1;
}
