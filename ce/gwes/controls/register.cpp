// The window classes every program has without registering them: the dialog controls.
#include "gwes/window.h"

namespace ce::gwes {

void register_system_classes() {}

}  // namespace ce::gwes
