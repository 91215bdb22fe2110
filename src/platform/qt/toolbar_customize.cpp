/*
 * Provides the modeless dialog that edits the frame's toolbars, and the small dialog that asks for
 * a toolbar's name. The customize dialog keeps three single-choice lists: toolbars, each row
 * holding the toolbar's ID in UserRole and a check for its visibility; the chosen toolbar's
 * buttons; and the frame's commands, each row holding its command ID. Every edit copies the
 * toolbar's button vector, changes it, writes it back with SetButtons and calls FillButtons, which
 * lists the buttons again and then calls UpdateButtons to enable the controls that fit the new
 * selection. The frame is held through a QPointer, so steps that use it check it first.
 */
#include "platform/qt/toolbar_customize.h"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/message.h"
#include "platform/qt/frames.h"
#include "platform/qt/list_box.h"
#include "platform/qt/std_ids.h"

namespace {

// The template ID under which the name dialog is registered and by which CDialog finds it;
// kNameEdit is the ID of its edit control.
constexpr unsigned kToolbarNameDialog = 0xF700;
constexpr int kNameEdit = 1000;


// Registers the name dialog's template once per process: the static's initialiser runs only on the
// first call, so later name dialogs do not register it again.
void RegisterNameDialog() {
    static const bool done = [] {
        kv::DialogTemplate t;
        t.id = kToolbarNameDialog;
        t.caption = L"Toolbar Name";
        t.cx = 186;
        t.cy = 56;
        t.controls = {
            {kv::Ctl::Static, -1, L"&Toolbar name:", 7, 7, 172, 8},
            {kv::Ctl::Edit, kNameEdit, L"", 7, 18, 172, 14, kv::CS_BORDER | kv::CS_AUTOHSCROLL | kv::CS_TABSTOP},
            {kv::Ctl::DefPushButton, IDOK, L"OK", 76, 37, 50, 14, kv::CS_TABSTOP},
            {kv::Ctl::PushButton, IDCANCEL, L"Cancel", 129, 37, 50, 14, kv::CS_TABSTOP},
        };
        kv::RegisterDialog(std::move(t));
        return true;
    }();
    (void)done;
}

}  // namespace

// The comma expression registers the template before the CDialog base is built from its ID, since
// the base is constructed before anything in the body could run.
CToolbarNameDlg::CToolbarNameDlg(std::wstring name, QWidget* parent)
    : CDialog((RegisterNameDialog(), kToolbarNameDialog), parent), m_strName(std::move(name)) {}

// On load the name goes into the edit; on save the text comes back, is limited to 100 characters
// and loses leading and trailing spaces (only spaces, not tabs). A name left empty, such as "   ",
// shows a message and calls Fail on the exchange.
void CToolbarNameDlg::DoDataExchange(CDataExchange* pDX) {
    DDX_Text(pDX, kNameEdit, m_strName);
    DDV_MaxChars(pDX, m_strName, 100);
    if (pDX->m_bSaveAndValidate) {
        std::wstring trimmed = m_strName;
        while (!trimmed.empty() && trimmed.back() == L' ') trimmed.pop_back();
        while (!trimmed.empty() && trimmed.front() == L' ') trimmed.erase(0, 1);
        if (trimmed.empty()) {
            AfxMessageBox(L"Enter a name for the toolbar.");
            pDX->Fail();
        }
        m_strName = trimmed;
    }
}

CToolbarCustomizeDialog::CToolbarCustomizeDialog(CMDIFrameWndEx* frame) : QDialog(frame), m_pFrame(frame) {
    setObjectName(QStringLiteral("CustomizeDialog"));
    // The dialog deletes itself when closed, so a caller must not use a pointer to it after Close.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Customize"));
    setModal(false);

    m_pToolbars = new kv::CSingleChoiceList(this);
    m_pToolbars->setObjectName(QStringLiteral("ToolbarList"));
    m_pButtons = new kv::CSingleChoiceList(this);
    m_pButtons->setObjectName(QStringLiteral("ButtonList"));
    m_pCommands = new kv::CSingleChoiceList(this);
    m_pCommands->setObjectName(QStringLiteral("CommandList"));
    m_pNew = new QPushButton(QStringLiteral("&New..."), this);
    m_pRename = new QPushButton(QStringLiteral("&Rename..."), this);
    m_pDelete = new QPushButton(QStringLiteral("&Delete"), this);
    m_pAdd = new QPushButton(QStringLiteral("<< &Add"), this);
    m_pAddSeparator = new QPushButton(QStringLiteral("Add &Separator"), this);
    m_pRemove = new QPushButton(QStringLiteral("Re&move"), this);
    m_pUp = new QPushButton(QStringLiteral("Move &Up"), this);
    m_pDown = new QPushButton(QStringLiteral("Move Do&wn"), this);
    // Row 0 of the image combo is Default and row k+1 is user image k; the activated handler
    // subtracts one, so Default reaches SetButtonImage as -1.
    m_pImage = new QComboBox(this);
    m_pImage->setObjectName(QStringLiteral("ImageCombo"));
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    // Close is the default button: Enter anywhere but on another button closes
    // the dialog, as Enter presses the default button of every dialog (without
    // one, Qt would make the first button, New, the default).
    close->setDefault(true);

    auto* toolbarsBox = new QGroupBox(QStringLiteral("Toolbars"), this);
    auto* tl = new QVBoxLayout(toolbarsBox);
    tl->addWidget(m_pToolbars, 1);
    auto* tb = new QHBoxLayout;
    tb->addWidget(m_pNew);
    tb->addWidget(m_pRename);
    tb->addWidget(m_pDelete);
    tl->addLayout(tb);

    auto* buttonsBox = new QGroupBox(QStringLiteral("Buttons"), this);
    auto* bl = new QGridLayout(buttonsBox);
    bl->addWidget(m_pButtons, 0, 0, 1, 2);
    bl->addWidget(m_pUp, 1, 0);
    bl->addWidget(m_pDown, 1, 1);
    bl->addWidget(m_pRemove, 2, 0);
    bl->addWidget(m_pAddSeparator, 2, 1);
    bl->addWidget(new QLabel(QStringLiteral("Image:"), buttonsBox), 3, 0);
    bl->addWidget(m_pImage, 3, 1);

    auto* commandsBox = new QGroupBox(QStringLiteral("Commands"), this);
    auto* cl = new QVBoxLayout(commandsBox);
    cl->addWidget(m_pCommands, 1);
    cl->addWidget(m_pAdd);

    auto* top = new QHBoxLayout;
    top->addWidget(toolbarsBox, 1);
    top->addWidget(buttonsBox, 1);
    top->addWidget(commandsBox, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(bottom);
    resize(720, 380);

    // Each command row keeps its command ID in UserRole, which the Add button reads back.
    for (const auto& [id, text] : frame->GetCommandList()) {
        auto* item = new QListWidgetItem(frame->GetCommandAction(id)->icon(), text, m_pCommands);
        item->setData(Qt::UserRole, id);
    }

    connect(close, &QPushButton::clicked, this, &QDialog::close);
    connect(m_pNew, &QPushButton::clicked, this, [this] { NewToolbar(); });
    connect(m_pRename, &QPushButton::clicked, this, [this] { RenameToolbar(); });
    connect(m_pDelete, &QPushButton::clicked, this, [this] { DeleteToolbar(); });
    connect(m_pAdd, &QPushButton::clicked, this, [this] {
        if (QListWidgetItem* it = m_pCommands->item(m_pCommands->CurSel())) AddCommand(it->data(Qt::UserRole).toUInt());
    });
    connect(m_pAddSeparator, &QPushButton::clicked, this, [this] { AddSeparator(); });
    connect(m_pRemove, &QPushButton::clicked, this, [this] { RemoveButton(); });
    connect(m_pUp, &QPushButton::clicked, this, [this] { MoveButton(-1); });
    connect(m_pDown, &QPushButton::clicked, this, [this] { MoveButton(1); });
    connect(m_pImage, &QComboBox::activated, this, [this](int index) { SetButtonImage(index - 1); });
    // Each list acts on its highlighted row and hears of a new one once the
    // selection has moved there, however the user moved it. Another toolbar's
    // buttons start with none chosen: Remove and the moves wait until the
    // user picks one of them.
    m_pToolbars->OnSelChange([this] {
        // m_bFilling is set while FillToolbars rebuilds the list, so the rows it clears and adds
        // do not list buttons midway.
        if (!m_bFilling) FillButtons(-1);
    });
    // Ticking or clearing a toolbar's check shows or hides every frame toolbar with that ID and
    // asks the frame to refresh its commands; checks set by FillToolbars are skipped through
    // m_bFilling.
    connect(m_pToolbars, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        if (m_bFilling || !m_pFrame) return;
        unsigned id = item->data(Qt::UserRole).toUInt();
        for (CMFCToolBar* t : m_pFrame->GetToolbars())
            if (t->GetID() == id) t->setVisible(item->checkState() == Qt::Checked);
        m_pFrame->RequestCommandUpdate();
    });
    m_pButtons->OnSelChange([this] { UpdateButtons(); });
    m_pCommands->OnSelChange([this] { UpdateButtons(); });

    // The order matters: the toolbar list is filled, its first row chosen, and only then its
    // buttons listed with none chosen, which also sets every control's enabled state.
    FillToolbars();
    if (m_pToolbars->count()) m_pToolbars->setCurrentRow(0);
    FillButtons(-1);
}

// Maps the highlighted row back to a toolbar by the ID in its UserRole; null with no row, no
// frame, or when no toolbar has that ID.
CMFCToolBar* CToolbarCustomizeDialog::SelectedToolbar() const {
    QListWidgetItem* chosen = m_pToolbars->item(m_pToolbars->CurSel());
    if (!m_pFrame || !chosen) return nullptr;
    unsigned id = chosen->data(Qt::UserRole).toUInt();
    for (CMFCToolBar* t : m_pFrame->GetToolbars())
        if (t->GetID() == id) return t;
    return nullptr;
}

// Highlights the row whose ID matches; a null toolbar, as NewToolbar passes on when creation gives
// none, leaves the selection as it is.
void CToolbarCustomizeDialog::SelectToolbar(const CMFCToolBar* toolbar) {
    for (int r = 0; r < m_pToolbars->count(); ++r)
        if (toolbar && m_pToolbars->item(r)->data(Qt::UserRole).toUInt() == toolbar->GetID()) m_pToolbars->setCurrentRow(r);
}

// Row indexes serve as button indexes, since FillButtons adds one row per button, separators
// included.
int CToolbarCustomizeDialog::SelectedButton() const { return m_pButtons->CurSel(); }
void CToolbarCustomizeDialog::SelectButton(int index) { m_pButtons->setCurrentRow(index); }

// Rebuilds the list from the frame while keeping the highlighted toolbar by ID, so after a rename
// its row is chosen again under the new title; when no toolbar has the old ID any more, no row is
// chosen.
void CToolbarCustomizeDialog::FillToolbars() {
    if (!m_pFrame) return;
    m_bFilling = true;
    const QListWidgetItem* chosen = m_pToolbars->item(m_pToolbars->CurSel());
    unsigned current = chosen ? chosen->data(Qt::UserRole).toUInt() : 0;
    m_pToolbars->clear();
    for (CMFCToolBar* t : m_pFrame->GetToolbars()) {
        auto* item = new QListWidgetItem(t->windowTitle(), m_pToolbars);
        item->setData(Qt::UserRole, t->GetID());
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(t->isVisible() ? Qt::Checked : Qt::Unchecked);
        if (t->GetID() == current) m_pToolbars->setCurrentItem(item);
    }
    m_bFilling = false;
}

// Row i stands for button i of the toolbar, with a text row for each separator (command 0). A
// button's icon is its user image when userImage is a valid index into the frame's images, and the
// command's own icon otherwise. A choose past the end is clamped to the last row; with an empty
// list that gives -1, no selection.
void CToolbarCustomizeDialog::FillButtons(int choose) {
    m_pButtons->clear();
    CMFCToolBar* t = SelectedToolbar();
    if (t && m_pFrame) {
        const auto& images = m_pFrame->GetUserImages();
        for (const auto& b : t->GetButtons()) {
            if (b.command == 0) {
                m_pButtons->addItem(QStringLiteral("-------- separator --------"));
                continue;
            }
            QAction* a = m_pFrame->GetCommandAction(b.command);
            QIcon icon = b.userImage >= 0 && b.userImage < static_cast<int>(images.size())
                             ? QIcon(images[static_cast<std::size_t>(b.userImage)])
                             : a->icon();
            QString text = a->text();
            // The label is the action text cut at its first tab with every ampersand removed, e.g.
            // "&Open...\tCtrl+O" gives "Open..."; an empty result falls back to the action's icon
            // text.
            text = text.left(text.indexOf(u'\t') < 0 ? text.size() : text.indexOf(u'\t')).remove(u'&');
            m_pButtons->addItem(new QListWidgetItem(icon, text.isEmpty() ? a->iconText() : text));
        }
    }
    if (choose >= m_pButtons->count()) choose = m_pButtons->count() - 1;
    m_pButtons->setCurrentRow(choose);
    UpdateButtons();
}

// Enables each control from the current toolbar and button: Rename and Delete only for
// user-defined toolbars, Up not on the first button, Down not on the last, Add only with a command
// chosen. The image combo is rebuilt from the frame's images each time, then shows the chosen
// button's image.
void CToolbarCustomizeDialog::UpdateButtons() {
    CMFCToolBar* t = SelectedToolbar();
    bool user = t && t->IsUserDefined();
    m_pNew->setEnabled(m_pFrame && m_pFrame->CanCreateUserToolbar());
    m_pRename->setEnabled(user);
    m_pDelete->setEnabled(user);
    int b = m_pButtons->CurSel();
    bool haveButton = t && b >= 0 && b < static_cast<int>(t->GetButtons().size());
    m_pAdd->setEnabled(t && m_pCommands->CurSel() >= 0);
    m_pAddSeparator->setEnabled(t != nullptr);
    m_pRemove->setEnabled(haveButton);
    m_pUp->setEnabled(haveButton && b > 0);
    m_pDown->setEnabled(haveButton && b + 1 < static_cast<int>(t->GetButtons().size()));
    m_pImage->clear();
    m_pImage->addItem(QStringLiteral("Default"));
    if (m_pFrame)
        for (std::size_t k = 0; k < m_pFrame->GetUserImages().size(); ++k)
            m_pImage->addItem(QIcon(m_pFrame->GetUserImages()[k]), QStringLiteral("User image %1").arg(k + 1));
    // An image can be set only on a command button of a user-defined toolbar, and only when the
    // frame has user images.
    bool canImage = user && haveButton && t->GetButtons()[static_cast<std::size_t>(b)].command != 0 &&
                    m_pFrame && m_pFrame->HasUserImages();
    m_pImage->setEnabled(canImage);
    // userImage -1 (the command's own icon) maps to row 0, Default; std::max keeps any lower value
    // on that row too.
    if (haveButton) m_pImage->setCurrentIndex(std::max(0, t->GetButtons()[static_cast<std::size_t>(b)].userImage + 1));
}

// Proposes the first "Custom n" no toolbar is titled with, e.g. with Custom 1 and Custom 3 present
// it offers Custom 2.
CMFCToolBar* CToolbarCustomizeDialog::NewToolbar() {
    if (!m_pFrame || !m_pFrame->CanCreateUserToolbar()) return nullptr;
    int n = 1;
    for (;; ++n) {
        QString name = QStringLiteral("Custom %1").arg(n);
        bool used = false;
        for (CMFCToolBar* t : m_pFrame->GetToolbars()) used = used || t->windowTitle() == name;
        if (!used) break;
    }
    CToolbarNameDlg dlg(QStringLiteral("Custom %1").arg(n).toStdWString(), this);
    if (dlg.DoModal() != IDOK) return nullptr;
    // The lists are rebuilt and the new toolbar chosen, its buttons listed with none chosen.
    CMFCToolBar* t = m_pFrame->OnToolbarCreateNew(dlg.m_strName);
    FillToolbars();
    SelectToolbar(t);
    FillButtons(-1);
    return t;
}

bool CToolbarCustomizeDialog::RenameToolbar() {
    CMFCToolBar* t = SelectedToolbar();
    if (!t || !t->IsUserDefined()) return false;
    CToolbarNameDlg dlg(t->GetWindowText(), this);
    if (dlg.DoModal() != IDOK) return false;
    t->SetWindowText(dlg.m_strName);
    FillToolbars();
    return true;
}

bool CToolbarCustomizeDialog::DeleteToolbar() {
    CMFCToolBar* t = SelectedToolbar();
    if (!t || !t->IsUserDefined() || !m_pFrame) return false;
    // A No leaves everything as it is.
    if (AfxMessageBox(L"Delete the toolbar '" + t->GetWindowText() + L"'?", MB_YESNO) != IDYES) return false;
    bool done = m_pFrame->OnToolbarDelete(t);
    FillToolbars();
    // The deleted toolbar's row is gone, so FillToolbars chose none; the first row is chosen
    // instead, leaving a toolbar to act on.
    if (m_pToolbars->count() && m_pToolbars->CurSel() < 0) m_pToolbars->setCurrentRow(0);
    FillButtons(-1);
    return done;
}

bool CToolbarCustomizeDialog::AddCommand(unsigned command) {
    CMFCToolBar* t = SelectedToolbar();
    if (!t || command == 0) return false;
    auto buttons = t->GetButtons();
    int at = m_pButtons->CurSel();
    // A new button goes right after the chosen one, or at the end when none is chosen: with
    // buttons 0 to 4 and row 2 chosen it goes to index 3, and row 3 is chosen afterwards. Command
    // 0 is refused because 0 marks a separator.
    std::size_t pos = at < 0 ? buttons.size() : static_cast<std::size_t>(at) + 1;
    buttons.insert(buttons.begin() + static_cast<std::ptrdiff_t>(std::min(pos, buttons.size())), {command, -1});
    t->SetButtons(std::move(buttons));
    FillButtons(static_cast<int>(std::min(pos, t->GetButtons().size() - 1)));
    // The frame is asked to refresh its commands, as after a change to a toolbar's visibility.
    if (m_pFrame) m_pFrame->RequestCommandUpdate();
    return true;
}

// A separator is placed by the same rule as a command, as command 0 with no user image.
bool CToolbarCustomizeDialog::AddSeparator() {
    CMFCToolBar* t = SelectedToolbar();
    if (!t) return false;
    auto buttons = t->GetButtons();
    int at = m_pButtons->CurSel();
    std::size_t pos = at < 0 ? buttons.size() : static_cast<std::size_t>(at) + 1;
    pos = std::min(pos, buttons.size());
    buttons.insert(buttons.begin() + static_cast<std::ptrdiff_t>(pos), {0, -1});
    t->SetButtons(std::move(buttons));
    FillButtons(static_cast<int>(pos));
    return true;
}

bool CToolbarCustomizeDialog::RemoveButton() {
    CMFCToolBar* t = SelectedToolbar();
    int b = m_pButtons->CurSel();
    if (!t || b < 0 || b >= static_cast<int>(t->GetButtons().size())) return false;
    auto buttons = t->GetButtons();
    buttons.erase(buttons.begin() + b);
    t->SetButtons(std::move(buttons));
    // The row of the next button is chosen, so Remove can go on down the toolbar.
    FillButtons(b);
    return true;
}

// Swaps the chosen button with its neighbour delta rows away (-1 up, 1 down) and keeps the moved
// button chosen; a move past either end is refused.
bool CToolbarCustomizeDialog::MoveButton(int delta) {
    CMFCToolBar* t = SelectedToolbar();
    int b = m_pButtons->CurSel();
    int to = b + delta;
    if (!t || b < 0 || to < 0 || to >= static_cast<int>(t->GetButtons().size())) return false;
    auto buttons = t->GetButtons();
    std::swap(buttons[static_cast<std::size_t>(b)], buttons[static_cast<std::size_t>(to)]);
    t->SetButtons(std::move(buttons));
    FillButtons(to);
    return true;
}

// userImage -1 brings back the command's own icon, and 0 up to the image count minus one picks a
// user image. Separators and buttons of toolbars that are not user-defined are refused, matching
// the combo that UpdateButtons disables for them.
bool CToolbarCustomizeDialog::SetButtonImage(int userImage) {
    CMFCToolBar* t = SelectedToolbar();
    int b = m_pButtons->CurSel();
    if (!t || !t->IsUserDefined() || !m_pFrame || b < 0 || b >= static_cast<int>(t->GetButtons().size())) return false;
    if (userImage >= static_cast<int>(m_pFrame->GetUserImages().size()) || userImage < -1) return false;
    auto buttons = t->GetButtons();
    if (buttons[static_cast<std::size_t>(b)].command == 0) return false;
    buttons[static_cast<std::size_t>(b)].userImage = userImage;
    t->SetButtons(std::move(buttons));
    FillButtons(b);
    return true;
}
