// The resources linked into the running program (see ce_add_resources in the top-level CMakeLists).
#pragma once

#include "gwes/resources/res_image.h"

namespace ce::resources {

// The program's compiled resources; an empty image when it has none. A damaged image (it never
// is, coming from the build) counts as none, and says so once on stderr.
const ResourceImage &program_resources();

}  // namespace ce::resources
