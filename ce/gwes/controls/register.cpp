// The window classes every program has without registering them (dialogs and their controls), and
// the common controls, which a program has once it called InitCommonControls(Ex).
#include "gwes/controls/control.h"
#include "gwes/window.h"

namespace ce::gwes {

namespace {

// A dialog's window data: DWL_MSGRESULT, DWL_DLGPROC, DWL_USER.
constexpr int kDialogExtra = 32;

void add_class(std::u16string name, WNDPROC proc, int window_extra = 0, HBRUSH background = nullptr) {
    auto cls = std::make_shared<WindowClass>();
    cls->name = std::move(name);
    cls->proc = proc;
    cls->window_extra = window_extra;
    cls->background = background;
    cls->system = true;
    Windows::instance().register_class(std::move(cls));
}

}  // namespace

void register_system_classes() {
    add_class(u"BUTTON", controls::button_proc);
    add_class(u"STATIC", controls::static_proc);
    add_class(u"EDIT", controls::edit_proc);
    add_class(u"#32770", DefDlgProcW, kDialogExtra, reinterpret_cast<HBRUSH>(static_cast<ULONG_PTR>(COLOR_BTNFACE + 1)));
}

void register_updown_class() {
    if (!Windows::instance().find_class(u"msctls_updown32")) add_class(u"msctls_updown32", controls::updown_proc);
}

}  // namespace ce::gwes
