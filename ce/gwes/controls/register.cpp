// The window classes every program has without registering them: the dialog controls.
#include "gwes/controls/control.h"
#include "gwes/window.h"

namespace ce::gwes {

void register_system_classes() {
    const auto add = [](std::u16string name, WNDPROC proc) {
        auto cls = std::make_shared<WindowClass>();
        cls->name = std::move(name);
        cls->proc = proc;
        Windows::instance().register_class(std::move(cls));
    };
    add(u"BUTTON", controls::button_proc);
    add(u"STATIC", controls::static_proc);
    add(u"EDIT", controls::edit_proc);
    add(u"msctls_updown32", controls::updown_proc);
}

}  // namespace ce::gwes
