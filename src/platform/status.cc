#include "platform/status.h"

#include <cstring>

namespace qw {

std::string errno_text(int error) { return std::strerror(error); }

}  // namespace qw
