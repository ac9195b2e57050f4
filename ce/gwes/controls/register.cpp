// The window classes every program has without registering them (the dialog controls), and the
// common controls, which a program has once it called InitCommonControls(Ex).
#include "gwes/controls/control.h"
#include "gwes/window.h"

namespace ce::gwes {

namespace {

void add_class(std::u16string name, WNDPROC proc) {
    auto cls = std::make_shared<WindowClass>();
    cls->name = std::move(name);
    cls->proc = proc;
    Windows::instance().register_class(std::move(cls));
}

}  // namespace

void register_system_classes() {
    add_class(u"BUTTON", controls::button_proc);
    add_class(u"STATIC", controls::static_proc);
    add_class(u"EDIT", controls::edit_proc);
}

void register_updown_class() {
    if (!Windows::instance().find_class(u"msctls_updown32")) add_class(u"msctls_updown32", controls::updown_proc);
}

}  // namespace ce::gwes
