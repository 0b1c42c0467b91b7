#include "property_list.h"

#include <fstream>
#include <iterator>

NSDictionary* readPropertyListFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return nil;
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  NSData* data = [NSData dataWithBytes:bytes.data() length:bytes.size()];
  id list = [NSPropertyListSerialization propertyListWithData:data options:0 format:nullptr error:nullptr];
  return [list isKindOfClass:[NSDictionary class]] ? list : nil;
}
