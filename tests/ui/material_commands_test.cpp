// Merge Model(s), Set Transparency and Replace Texture through the real list,
// their dialogs, the result dialog and the report windows, with archives
// open in a workspace of document templates as the program has them.

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QComboBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "archive/dat_doc.h"
#include "platform/qt/doc_template.h"
#include "platform/qt/frames.h"
#include "platform/qt/winapp.h"
#include "resources/dialogs_material.h"
#include "resources/resource.h"
#include "s3d/s3d_model.h"
#include "s3d/s3d_work_block.h"
#include "support/archive_fixture.h"
#include "support/dbpf_builder.h"
#include "support/hand.h"
#include "support/message_recorder.h"
#include "support/s3d_builder.h"
#include "support/ui_fixture.h"
#include "ui/dat_view.h"
#include "ui/merge_dlg.h"
#include "ui/report_view.h"
#include "ui/rpt_dlg.h"
#include "ui/rtexture_dlg.h"
#include "ui/transparency_dlg.h"

namespace {

using kvtest::S3DMaterial;

// Seven copies of one dash character, the status marks of a model that no command has touched;
// Marks reads exactly seven characters, so positions 0 to 6 exist. The merge puts 'G' at position
// 4, Set Transparency puts 'T' at 5 and Replace Texture puts 'X' at 6.
const std::wstring kUnmarked(7, L'\u2013');
// The marks of a model changed only at `position`.
std::wstring MarkedAt(int position, wchar_t letter) {
    // Copies the unmarked string and replaces one character, so `position` must lie in 0..6;
    // operator[] does no bounds check. For example, MarkedAt(4, L'G') gives four dashes, then G,
    // then two dashes.
    std::wstring m = kUnmarked;
    m[static_cast<std::size_t>(position)] = letter;
    return m;
}

// Materials as the transparency edit recognises them.
S3DMaterial Material(std::uint32_t textureId, bool transparent, const std::string& name = "tex") {
    // The transparent pair (flags 0x3B, settings {7,3,4,5}) and the opaque pair (0x2B, {4,3,1,0})
    // are the exact patterns the transparency tests expect after Set and after Remove. A material
    // built with one pair is therefore recognised as already transparent or already opaque.
    S3DMaterial m;
    m.flags = transparent ? 0x3B : 0x2B;
    m.settings = transparent ? std::array<std::uint8_t, 4>{7, 3, 4, 5} : std::array<std::uint8_t, 4>{4, 3, 1, 0};
    m.byte = 0x80;
    // Each material gets exactly one texture. TextureIds and the texture tests read its id through
    // textures.front() or textures.at(0).
    kvtest::S3DTexture& t = m.textures.emplace_back();
    t.id = textureId;
    t.name = name;
    return m;
}

// One model of a test archive; `mats` gives the materials of view j (0 for
// a single-view model). An empty `raw` builds a model; otherwise these bytes
// are stored as the entry.
struct Model {
    // Group and instance of the model's entry. For a twenty-view model these are the values of
    // view 0, and BuildArchive derives the other nineteen instances from them.
    std::uint32_t group = 0x1000;
    std::uint32_t instance = 0x10000;
    // When true, BuildArchive writes twenty entries, one per view, instead of one.
    bool twenty = false;
    std::string name = "Model";
    // The default gives every view one opaque material with texture 0x1234ABCD. The texture tests
    // match against that id, and the merge tests count its single block.
    std::function<std::vector<S3DMaterial>(int view)> mats = [](int) {
        return std::vector<S3DMaterial>{Material(0x1234ABCD, false)};
    };
    // Bytes stored as they are, used for entries that must not parse as a model. When non-empty,
    // `mats` and `name` have no effect on the stored bytes.
    std::vector<std::uint8_t> raw = {};
};

std::vector<std::uint8_t> ModelBytes(const Model& m, int view) {
    // Raw bytes win for every view, so a twenty-view model with raw bytes stores the same bytes
    // twenty times.
    if (!m.raw.empty()) return m.raw;
    kvtest::S3DBuilder b = kvtest::RealisticS3D(m.name);
    b.mats = m.mats(view);
    // The first texture of the first material is renamed to the model's name, so the name given to
    // Material is lost whenever a material exists. A model with no materials keeps the builder's
    // default.
    if (!b.mats.empty() && !b.mats[0].textures.empty()) b.mats[0].textures[0].name = m.name;
    return b.Build();
}

// Entries are added in the order of `models`, and a twenty-view model adds its views in order
// 0..19. Row numbers therefore follow: in the merge test's source, SrcTwenty takes rows 0 to 19
// and Src row 20.
std::vector<std::uint8_t> BuildArchive(const std::vector<Model>& models) {
    kvtest::DbpfBuilder b;
    for (const Model& m : models) {
        if (!m.twenty) {
            b.Add(kTypeS3D, m.group, m.instance, ModelBytes(m, 0));
            continue;
        }
        // Instance of view j is instance + (j/4)*0x100 + (j%4)*0x10, that is, zoom index j/4 and
        // rotation j%4. For example, j = 9 gives 2*0x100 + 1*0x10 = 0x210, so 0x20000 becomes
        // 0x20210, the value the missing-view tests assert before they change it.
        for (int j = 0; j < 20; ++j)
            b.Add(kTypeS3D, m.group, m.instance + static_cast<std::uint32_t>(j / 4) * 0x100 + static_cast<std::uint32_t>(j % 4) * 0x10,
                  ModelBytes(m, j));
    }
    return b.Build();
}

// The workspace of the program, opening archives of the models given.
class Workspace : public kvtest::Workspace {
public:
    // Builds the archive bytes from the models and opens them under `name` through the base
    // workspace. The result can be null, which each test checks with ASSERT_TRUE before using it.
    CDATDoc* Open(const std::string& name, const std::vector<Model>& models) {
        return kvtest::Workspace::Open(name, BuildArchive(models));
    }
};

template <typename D>
D* DialogOf(QDialog& window) {
    // Finds the CDialog behind a Qt dialog window and downcasts it. The result is null when the
    // window belongs to another dialog class, and the script steps check for that before touching
    // controls.
    return dynamic_cast<D*>(CDialog::FromWindow(&window));
}

// Presses a button of the dialog; the dialog's result when that closed it, -1
// while it stays open.
int Press(QDialog& window, int id) {
    // The button is looked up by its dialog control id. A missing button records a failure and
    // returns -1 rather than crashing.
    auto* b = CDialog::FromWindow(&window)->GetDlgItemAs<QPushButton>(id);
    EXPECT_TRUE(b) << id;
    if (!b) return -1;
    b->click();
    // A refused OK (one that shows a message box and keeps the dialog) leaves the window visible
    // and gives -1. Only a click that closed the dialog yields its result, such as IDOK or
    // IDCANCEL.
    return window.isVisible() ? -1 : window.result();
}

// No null check: the control must exist and be a QComboBox.
void SetCombo(CDialog* dlg, int id, int index) { dlg->GetDlgItemAs<QComboBox>(id)->setCurrentIndex(index); }

std::vector<QString> ListLines(CDialog* dlg, int id) {
    std::vector<QString> out;
    auto* list = dlg->GetDlgItemAs<QListWidget>(id);
    // A missing list yields an empty vector, which the comparisons then report as a mismatch.
    for (int i = 0; list && i < list->count(); ++i) out.push_back(list->item(i)->text());
    return out;
}

// True only when the widget exists and its text colour is exactly RGB(128, 0, 0); the dialogs draw
// their notes and hints in this colour.
bool DrawnDarkRed(QWidget* w) { return w && w->palette().color(QPalette::WindowText) == QColor(128, 0, 0); }

// What the result dialog showed, and how it was answered.
struct ResultSeen {
    // Title of the result dialog's window, compared to tell the transparency result from the
    // texture result.
    QString title;
    std::wstring message;
    // State of the "display report" box as the dialog opened, before any tick is applied. It stays
    // -1 when no result dialog appeared.
    int ticked = -1;
};
// `seen` is captured by reference and must outlive the script's run. `tick` of -1 keeps the box as
// the program set it; 0 or 1 overrides it before OK. The box decides whether a report window
// opens.
kvtest::ModalScript::Step AnswerResult(ResultSeen& seen, int tick = -1) {
    return [&seen, tick](QDialog& window) {
        auto* dlg = DialogOf<CRptDlg>(window);
        EXPECT_TRUE(dlg);
        if (!dlg) return static_cast<int>(IDCANCEL);
        // Read before the box is changed, so `ticked` shows the program's own default: 0 after
        // full success and 1 after any failure in these tests.
        seen.title = window.windowTitle();
        seen.message = dlg->GetDlgItemText(IDC_RPT_MESSAGE);
        seen.ticked = dlg->IsDlgButtonChecked(IDC_RPT_DISPLAY);
        if (tick >= 0) dlg->CheckDlgButton(IDC_RPT_DISPLAY, tick);
        return Press(window, IDOK);
    };
}

// The materials of an entry as it is now.
std::vector<_s3d_work_block> Materials(CDATDoc* doc, std::uint32_t row) {
    // `compressed` and `size` only receive LoadModel's outputs and are not checked.
    bool compressed = false;
    std::uint32_t size = 0;
    std::vector<_s3d_work_block> out;
    std::unique_ptr<_s3d_model> model = doc->LoadModel(row, compressed, size);
    EXPECT_TRUE(model) << row;
    // One work block per material block of the loaded model. The result is empty when the entry
    // does not load, and a failure naming the row is recorded.
    for (int k = 0; model && k < static_cast<int>(model->mats.blockCount); ++k) {
        // emplace_back creates the block that ExtractBlock fills, so the output keeps the model's
        // block order.
        ExtractBlock(S3D_BLOCK_MATS, k, model.get(), &out.emplace_back());
    }
    return out;
}

// Counts the model's vertex blocks. A merge appends the source's blocks, so a one-block model
// reads 2 afterwards; 0 means the entry did not load.
std::uint32_t VertexBlocks(CDATDoc* doc, std::uint32_t row) {
    bool compressed = false;
    std::uint32_t size = 0;
    std::unique_ptr<_s3d_model> model = doc->LoadModel(row, compressed, size);
    EXPECT_TRUE(model) << row;
    return model ? model->vert.blockCount : 0;
}

std::vector<std::uint8_t> Bytes(CDATDoc* doc, std::uint32_t row) {
    // Copies the stored entry so later edits cannot change it, which makes byte-equal before/after
    // checks possible.
    auto s = doc->EntryBytes(row);
    return {s.begin(), s.end()};
}

// `model` indexes m_pModels, not archive rows: a twenty-view model counts once. No bounds check is
// made.
std::wstring Marks(CDATDoc* doc, int model) {
    return std::wstring(doc->m_pModels[static_cast<std::size_t>(model)].szStatus.data(), 7);
}

// Report heading as the report windows write it: the line, CRLF, then as many dashes as the line
// has characters, then CRLF again.
std::wstring Heading(const std::wstring& line) { return line + L"\r\n" + std::wstring(line.size(), L'-') + L"\r\n"; }

// ---------------------------------------------------------------- enabling

TEST(MaterialCommands, EnabledByTheSelectionOfEitherKind) {
    Workspace w;
    CDATDoc* doc = w.Open("enable.dat", {Model{}, Model{0x2000, 0x20000, true}});
    ASSERT_TRUE(doc);
    // For each of the three commands, an empty selection disables it. Both kinds selected, or the
    // twenty-view model alone, enable it.
    for (unsigned id : {ID_EDIT_MERGEMODELS, ID_EDIT_SETTRANSPARENCY, ID_EDIT_REPLACETEXTURE}) {
        Workspace::Select(doc, {});
        EXPECT_FALSE(Workspace::Enabled(doc, id)) << id;
        Workspace::Select(doc, {0, 1});
        EXPECT_TRUE(Workspace::Enabled(doc, id)) << id;
        Workspace::Select(doc, {1});
        EXPECT_TRUE(Workspace::Enabled(doc, id)) << id;
    }
}

// ---------------------------------------------------------------- merge

TEST(MergeCommand, AppendsAModelOfAnotherOpenArchiveToTheSelectedOne) {
    Workspace w;
    // Target rows: Tgt at 0 and Twenty at 1 to 20. Source rows: SrcTwenty at 0 to 19 and Src at
    // 20.
    CDATDoc* target = w.Open("target.dat", {Model{0x1000, 0x10000, false, "Tgt"}, Model{0x2000, 0x20000, true, "Twenty"}});
    CDATDoc* source = w.Open("source.dat", {Model{0x4000, 0x40000, true, "SrcTwenty"}, Model{0x3000, 0x30000, false, "Src"}});
    ASSERT_TRUE(target && source);
    // Saved to prove that merging only reads the source entry.
    const std::vector<std::uint8_t> sourceBefore = Bytes(source, 20);
    // Only the single-view model is selected, which limits the offer to single-view sources.
    Workspace::Select(target, {0});

    kvtest::ModalScript script;
    std::vector<QString> archives, before, after;
    QString tip;
    bool red = false;
    // Runs while the merge dialog is modal. It records the lists, the tip and the note colours as
    // first shown, switches to the source archive, picks its one model and presses OK.
    script.Then([&](QDialog& window) {
        auto* dlg = DialogOf<CMergeDlg>(window);
        EXPECT_TRUE(dlg);
        if (!dlg) return static_cast<int>(IDCANCEL);
        archives = ListLines(dlg, IDC_MERGE_DATFILES);
        before = ListLines(dlg, IDC_MERGE_MODELS);
        tip = QString::fromStdWString(dlg->GetDlgItemText(IDC_MERGE_TIP));
        // Both notes must be dark red; one plain note makes `red` false.
        red = DrawnDarkRed(dlg->GetDlgItem(IDC_MERGE_NOTE_DATFILE)) && DrawnDarkRed(dlg->GetDlgItem(IDC_MERGE_NOTE_MODEL));
        // Picking the other archive refills the model list at once.
        dlg->GetDlgItemAs<QListWidget>(IDC_MERGE_DATFILES)->setCurrentRow(1);
        after = ListLines(dlg, IDC_MERGE_MODELS);
        dlg->GetDlgItemAs<QListWidget>(IDC_MERGE_MODELS)->setCurrentRow(0);
        return Press(window, IDOK);
    });
    Workspace::Run(target, ID_EDIT_MERGEMODELS);

    // A single title means the merge shows no result dialog after success.
    EXPECT_EQ(script.titles(), std::vector<QString>{"Merge Models"});
    // Archives are offered in the order they were opened, the target first.
    EXPECT_EQ(archives, (std::vector<QString>{"target.dat", "source.dat"}));
    // A single-view model is selected, so only single-view sources are offered.
    EXPECT_EQ(before, std::vector<QString>{"   0 0x5ad0e817 0x001000 0x010000 Tgt"});
    // Each line is the archive row right-aligned in four places, the type, the group and instance
    // in six hex digits, and the name. Src shows row 20 because the twenty views before it take
    // rows 0 to 19.
    EXPECT_EQ(after, std::vector<QString>{"  20 0x5ad0e817 0x003000 0x030000 Src"});
    EXPECT_EQ(tip, "TIP: Only models with 1 Z/R view are listed here, because your selection in the main list includes "
                   "1-Z/R model(s) too");
    EXPECT_TRUE(red);

    // One vertex block of Tgt's own plus one taken from Src.
    EXPECT_EQ(VertexBlocks(target, 0), 2u);
    EXPECT_EQ(Materials(target, 0).size(), 2u);
    EXPECT_EQ(VertexBlocks(target, 1), 1u);  // the twenty-view model was not selected
    EXPECT_EQ(Marks(target, 0), MarkedAt(4, L'G'));
    EXPECT_EQ(Marks(target, 1), kUnmarked);
    // The edit has been committed to the archive image, and the document is left modified, which
    // is why the title gains "*".
    EXPECT_FALSE(target->AnyPending());
    EXPECT_TRUE(target->IsModified());
    EXPECT_EQ(target->GetTitle(), L"target.dat*");
    // The source is only read.
    EXPECT_FALSE(source->IsModified());
    EXPECT_EQ(Bytes(source, 20), sourceBefore);
    EXPECT_TRUE(w.messages.boxes().empty());
}

// The texture IDs of an entry's materials, in block order.
std::vector<std::uint32_t> TextureIds(CDATDoc* doc, std::uint32_t row) {
    std::vector<std::uint32_t> out;
    for (const _s3d_work_block& b : Materials(doc, row))
        out.push_back(b.textures.empty() ? 0 : b.textures.front().textureId);
    return out;
}

// Takes the model by value and gives every view the same single opaque material with texture `id`,
// so a merged block shows which model it came from.
Model WithTexture(Model m, std::uint32_t id) {
    m.mats = [id](int) { return std::vector<S3DMaterial>{Material(id, false)}; };
    return m;
}

TEST(MergeCommand, TheSourceIsTheChosenModelOfTheChosenArchive) {
    Workspace w;
    // Every model carries a texture of its own, so the merged material tells
    // which archive and which model were read. The selection lists the
    // twenty-view model before the single-view one.
    CDATDoc* target = w.Open("target.dat", {WithTexture(Model{0x2000, 0x20000, true, "Twenty"}, 0x7A7A0001),
                                            WithTexture(Model{0x1000, 0x10000, false, "Tgt"}, 0x7A7A0002)});
    CDATDoc* source = w.Open("source.dat", {WithTexture(Model{0x4000, 0x40000, true, "SrcTwenty"}, 0x5C5C0001),
                                            WithTexture(Model{0x3000, 0x30000, false, "SrcOne"}, 0x5C5C0002),
                                            WithTexture(Model{0x3000, 0x30010, false, "SrcTwo"}, 0x5C5C0003)});
    ASSERT_TRUE(target && source);
    // Confirms the twenty-view model is model 0, so the selection below does list it first.
    ASSERT_EQ(target->m_pModels[0].nViews, 20);
    Workspace::Select(target, {0, 1});

    kvtest::ModalScript script;
    std::vector<QString> offered;
    script.Then([&](QDialog& window) {
        auto* dlg = DialogOf<CMergeDlg>(window);
        EXPECT_TRUE(dlg);
        if (!dlg) return static_cast<int>(IDCANCEL);
        dlg->GetDlgItemAs<QListWidget>(IDC_MERGE_DATFILES)->setCurrentRow(1);
        offered = ListLines(dlg, IDC_MERGE_MODELS);
        // The second line offered is model 2 of the source.
        dlg->GetDlgItemAs<QListWidget>(IDC_MERGE_MODELS)->setCurrentRow(1);
        return Press(window, IDOK);
    });
    Workspace::Run(target, ID_EDIT_MERGEMODELS);

    // A single-view model in the selection, though not first, limits the
    // offer to single-view sources.
    EXPECT_EQ(offered, (std::vector<QString>{"  20 0x5ad0e817 0x003000 0x030000 SrcOne",
                                             "  21 0x5ad0e817 0x003000 0x030010 SrcTwo"}));
    // FindViewRow maps view j of the model starting at nRow to its archive row. Each view keeps
    // its own texture and gains SrcTwo's, so the merge ran once per view.
    for (int j = 0; j < 20; ++j) {
        const int row = target->FindViewRow(target->m_pModels[0].nRow, j);
        EXPECT_EQ(TextureIds(target, static_cast<std::uint32_t>(row)), (std::vector<std::uint32_t>{0x7A7A0001, 0x5C5C0003}))
            << "view " << j;
    }
    // The single-view model gets the same source block appended after its own texture.
    EXPECT_EQ(TextureIds(target, static_cast<std::uint32_t>(target->m_pModels[1].nRow)),
              (std::vector<std::uint32_t>{0x7A7A0002, 0x5C5C0003}));
    EXPECT_EQ(Marks(target, 0), MarkedAt(4, L'G'));
    EXPECT_EQ(Marks(target, 1), MarkedAt(4, L'G'));
    EXPECT_TRUE(target->IsModified());
    EXPECT_FALSE(source->IsModified());
    EXPECT_TRUE(w.messages.boxes().empty());
}

// The archive and the model are chosen as a hand chooses them, with mouse
// presses on the lists' rows, Ctrl+clicks, clicks below the rows and arrow
// keys; the model merged, as the saved archive holds it, is the one the
// list showed and the user picked.
TEST(MergeCommand, TheModelPickedByHandIsTheOneMergedAndSaved) {
    Workspace w;
    CDATDoc* target = w.Open("first.dat", {WithTexture(Model{0x1000, 0x10000, false, "Tgt"}, 0x7A7A0002),
                                           WithTexture(Model{0x1000, 0x10010, false, "Other"}, 0x7A7A0003)});
    CDATDoc* source = w.Open("second.dat", {WithTexture(Model{0x4000, 0x40000, true, "SrcTwenty"}, 0x5C5C0001),
                                            WithTexture(Model{0x3000, 0x30000, false, "SrcOne"}, 0x5C5C0002),
                                            WithTexture(Model{0x3000, 0x30010, false, "SrcTwo"}, 0x5C5C0003)});
    ASSERT_TRUE(target && source);
    Workspace::Select(target, {0});
    const std::vector<QString> firstLines{"   0 0x5ad0e817 0x001000 0x010000 Tgt", "   1 0x5ad0e817 0x001000 0x010010 Other"};
    const std::vector<QString> secondLines{"  20 0x5ad0e817 0x003000 0x030000 SrcOne",
                                           "  21 0x5ad0e817 0x003000 0x030010 SrcTwo"};

    kvtest::ModalScript script;
    // One snapshot per step: the archive row chosen (-1 when none) and the models the second list
    // then showed.
    struct Seen {
        const char* step;
        int archive;
        std::vector<QString> models;
    };
    std::vector<Seen> seen;
    script.Then([&](QDialog& window) {
        auto* dlg = DialogOf<CMergeDlg>(window);
        EXPECT_TRUE(dlg);
        if (!dlg) return static_cast<int>(IDCANCEL);
        auto* archives = dlg->GetDlgItemAs<QListWidget>(IDC_MERGE_DATFILES);
        auto* models = dlg->GetDlgItemAs<QListWidget>(IDC_MERGE_MODELS);
        auto note = [&](const char* step) {
            const auto chosen = archives->selectedItems();
            seen.push_back({step, chosen.isEmpty() ? -1 : archives->row(chosen.front()), ListLines(dlg, IDC_MERGE_MODELS)});
        };
        note("opened");
        // A plain click on the second archive chooses it and refills the model list.
        kvtest::hand::ClickRow(archives, 1);
        note("clicked second");
        // Ctrl+click on the row already chosen must not clear the choice, or the model list would
        // lose its lines; `expect(2, ...)` checks that the choice stays.
        kvtest::hand::ClickRow(archives, 1, Qt::ControlModifier);
        note("ctrl+clicked second");
        // A click in the empty area below the rows leaves the chosen archive as it was.
        EXPECT_TRUE(kvtest::hand::ClickBelowRows(archives));
        note("clicked below the rows");
        // Up moves back to the target archive and Down returns to the source, each refilling the
        // model list.
        kvtest::hand::Key(archives, Qt::Key_Up);
        note("up");
        kvtest::hand::Key(archives, Qt::Key_Down);
        note("down");
        // The line the user reads as SrcTwo, picked with the mouse; then OK.
        const std::vector<QString> lines = ListLines(dlg, IDC_MERGE_MODELS);
        // The row is found by its text, so the click lands on the line that reads SrcTwo whatever
        // its position.
        const auto two = std::find(lines.begin(), lines.end(), secondLines[1]);
        EXPECT_NE(two, lines.end());
        if (two == lines.end()) return Press(window, IDCANCEL);
        kvtest::hand::ClickRow(models, static_cast<int>(two - lines.begin()));
        auto* ok = dlg->GetDlgItemAs<QPushButton>(IDOK);
        QTest::mouseClick(ok, Qt::LeftButton, Qt::NoModifier, ok->rect().center());
        // If the click left the dialog open, Cancel ends the modal loop so the run cannot hang,
        // and the later checks then fail.
        return window.isVisible() ? Press(window, IDCANCEL) : window.result();
    });
    Workspace::Run(target, ID_EDIT_MERGEMODELS);

    auto expect = [&](std::size_t k, const char* step, int archive, const std::vector<QString>& models) {
        // ASSERT_LT inside the lambda returns only from the lambda, so a missing snapshot skips
        // just that comparison.
        ASSERT_LT(k, seen.size());
        EXPECT_STREQ(seen[k].step, step);
        EXPECT_EQ(seen[k].archive, archive) << step;
        EXPECT_EQ(seen[k].models, models) << step;
    };
    expect(0, "opened", 0, firstLines);
    expect(1, "clicked second", 1, secondLines);
    expect(2, "ctrl+clicked second", 1, secondLines);
    expect(3, "clicked below the rows", 1, secondLines);
    expect(4, "up", 0, firstLines);
    expect(5, "down", 1, secondLines);
    EXPECT_TRUE(w.messages.boxes().empty());

    // Saved, and read back from the disk.
    ASSERT_TRUE(target->DoFileSave());
    const std::string path = QString::fromStdWString(target->GetPathName()).toStdString();
    std::unique_ptr<CDATDoc> saved = kvtest::OpenArchive(kvtest::ReadFileBytes(path), "first.dat");
    ASSERT_TRUE(saved);
    EXPECT_EQ(TextureIds(saved.get(), static_cast<std::uint32_t>(saved->m_pModels[0].nRow)),
              (std::vector<std::uint32_t>{0x7A7A0002, 0x5C5C0003}));
    // The unselected model's entry is saved with its one original material.
    EXPECT_EQ(TextureIds(saved.get(), static_cast<std::uint32_t>(saved->m_pModels[1].nRow)),
              (std::vector<std::uint32_t>{0x7A7A0003}));
    EXPECT_FALSE(source->IsModified());
}

// The same by keys alone, as a keyboard user goes: Shift+Tab back to the
// archives, Down to an archive of one model (as every single-model archive
// is), Tab to its models, Down, Enter. The first arrow key in a list with
// nothing chosen chooses the row it stands on, so the one model is merged,
// and the saved archive holds it.
TEST(MergeCommand, KeysAloneChooseTheArchiveAndItsOneModel) {
    Workspace w;
    CDATDoc* target = w.Open("first.dat", {WithTexture(Model{0x1000, 0x10000, false, "Tgt"}, 0x7A7A0002),
                                           WithTexture(Model{0x1000, 0x10010, false, "Other"}, 0x7A7A0003)});
    CDATDoc* single = w.Open("single.SC4Model", {WithTexture(Model{0x3000, 0x30000, false, "Lone"}, 0x5C5C0009)});
    ASSERT_TRUE(target && single);
    Workspace::Select(target, {0});

    kvtest::ModalScript script;
    std::vector<QString> offered;
    bool closedByEnter = false;
    script.Then([&](QDialog& window) {
        auto* dlg = DialogOf<CMergeDlg>(window);
        EXPECT_TRUE(dlg);
        if (!dlg) return static_cast<int>(IDCANCEL);
        // Keys go to the active window, which the dialog becomes a moment after it shows.
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitFor([&] { return window.isActiveWindow(); }));
        QWidget* archives = dlg->GetDlgItem(IDC_MERGE_DATFILES);
        QWidget* models = dlg->GetDlgItem(IDC_MERGE_MODELS);
        auto focus = [] { return QApplication::focusWidget(); };
        // Back through the tab order until the archives have the focus.
        for (int k = 0; k < 8 && focus() && focus() != archives; ++k)
            QTest::keyClick(focus(), Qt::Key_Tab, Qt::ShiftModifier);
        EXPECT_EQ(focus(), archives);
        // Without focus on the archives the key sequence would go elsewhere, so the dialog is
        // cancelled.
        if (focus() != archives) return Press(window, IDCANCEL);
        // Down moves the current archive from the target (row 0) to single.SC4Model (row 1), which
        // refills the model list with its one model.
        QTest::keyClick(focus(), Qt::Key_Down);
        offered = ListLines(dlg, IDC_MERGE_MODELS);
        QTest::keyClick(focus(), Qt::Key_Tab);
        EXPECT_EQ(focus(), models);
        // The model list has nothing chosen, so this first Down chooses the row it stands on,
        // Lone.
        QTest::keyClick(focus(), Qt::Key_Down);
        // Return presses the default button; the dialog hides only if OK accepted the choice.
        QTest::keyClick(focus(), Qt::Key_Return);
        closedByEnter = !window.isVisible();
        // Escape ends the modal loop when Return did not, so the result is then the cancel.
        if (window.isVisible()) QTest::keyClick(focus(), Qt::Key_Escape);
        return window.result();
    });
    Workspace::Run(target, ID_EDIT_MERGEMODELS);

    // Lone stands at row 0 because its archive holds one entry.
    EXPECT_EQ(offered, std::vector<QString>{"   0 0x5ad0e817 0x003000 0x030000 Lone"});
    EXPECT_TRUE(closedByEnter);
    // No message box at all: a refused OK would have shown "No model has been selected".
    EXPECT_EQ(w.messages.texts(), std::vector<std::wstring>{});
    EXPECT_EQ(Marks(target, 0), MarkedAt(4, L'G'));

    ASSERT_TRUE(target->DoFileSave());
    const std::string path = QString::fromStdWString(target->GetPathName()).toStdString();
    std::unique_ptr<CDATDoc> saved = kvtest::OpenArchive(kvtest::ReadFileBytes(path), "first.dat");
    ASSERT_TRUE(saved);
    EXPECT_EQ(TextureIds(saved.get(), static_cast<std::uint32_t>(saved->m_pModels[0].nRow)),
              (std::vector<std::uint32_t>{0x7A7A0002, 0x5C5C0009}));
    EXPECT_EQ(TextureIds(saved.get(), static_cast<std::uint32_t>(saved->m_pModels[1].nRow)),
              (std::vector<std::uint32_t>{0x7A7A0003}));
    EXPECT_FALSE(single->IsModified());
}

TEST(MergeCommand, WithinOneArchiveATwentyViewModelTakesItselfAndEveryKindIsOffered) {
    Workspace w;
    CDATDoc* doc = w.Open("within.dat", {Model{0x1000, 0x10000, false, "One"}, Model{0x2000, 0x20000, true, "Twenty"}});
    ASSERT_TRUE(doc);
    // Model 1 is the twenty-view model, rows 1 to 20, and it is the whole selection.
    Workspace::Select(doc, {1});

    kvtest::ModalScript script;
    std::vector<QString> models;
    QString tip;
    script.Then([&](QDialog& window) {
        auto* dlg = DialogOf<CMergeDlg>(window);
        models = ListLines(dlg, IDC_MERGE_MODELS);
        tip = QString::fromStdWString(dlg->GetDlgItemText(IDC_MERGE_TIP));
        // Row 1 of the offer is the twenty-view model itself, taken as its own source.
        dlg->GetDlgItemAs<QListWidget>(IDC_MERGE_MODELS)->setCurrentRow(1);
        return Press(window, IDOK);
    });
    Workspace::Run(doc, ID_EDIT_MERGEMODELS);

    EXPECT_EQ(models, (std::vector<QString>{"   0 0x5ad0e817 0x001000 0x010000 One", "   1 0x5ad0e817 0x002000 0x020000 Twenty"}));
    EXPECT_EQ(tip, "TIP: All model types are listed here, because your selection in the main list includes only models "
                   "with 20 Z/R views");
    // Every view received its own content as it was before the command.
    for (std::uint32_t row = 1; row <= 20; ++row) EXPECT_EQ(VertexBlocks(doc, row), 2u) << row;
    EXPECT_EQ(VertexBlocks(doc, 0), 1u);
    EXPECT_EQ(Marks(doc, 1), MarkedAt(4, L'G'));
    EXPECT_TRUE(doc->IsModified());

    // A modified archive is offered under the title its window shows.
    std::vector<QString> archives;
    // Second run on the now-modified archive: the archive is listed with "*", and Cancel changes
    // nothing.
    script.Then([&](QDialog& window) {
        archives = ListLines(DialogOf<CMergeDlg>(window), IDC_MERGE_DATFILES);
        return Press(window, IDCANCEL);
    });
    Workspace::Run(doc, ID_EDIT_MERGEMODELS);
    EXPECT_EQ(archives, std::vector<QString>{"within.dat*"});
    // Still two blocks: the cancelled run did not merge again.
    EXPECT_EQ(VertexBlocks(doc, 1), 2u);
    EXPECT_TRUE(w.messages.boxes().empty());
}

TEST(MergeCommand, AnArchiveWithoutSingleViewModelsOffersNothingToTake) {
    Workspace w;
    CDATDoc* target = w.Open("single.dat", {Model{}});
    CDATDoc* twenty = w.Open("twenty.dat", {Model{0x2000, 0x20000, true}});
    ASSERT_TRUE(target && twenty);
    Workspace::Select(target, {0});

    kvtest::ModalScript script;
    std::vector<QString> models;
    int noSelection = 0, placeholder = 0;
    std::size_t boxesWhileOpen = 0;
    script.Then([&](QDialog& window) {
        auto* dlg = DialogOf<CMergeDlg>(window);
        // twenty.dat is row 1; its only model is twenty-view, so the single-view filter leaves a
        // placeholder line.
        dlg->GetDlgItemAs<QListWidget>(IDC_MERGE_DATFILES)->setCurrentRow(1);
        models = ListLines(dlg, IDC_MERGE_MODELS);
        // OK with no model chosen is refused with a box and the dialog stays open, so Press gives
        // -1.
        noSelection = Press(window, IDOK);
        // Row 0 is the placeholder line; choosing it is refused the same way as choosing nothing.
        dlg->GetDlgItemAs<QListWidget>(IDC_MERGE_MODELS)->setCurrentRow(0);
        placeholder = Press(window, IDOK);
        // Read while the dialog is still open, so it counts only the two refusals.
        boxesWhileOpen = w.messages.boxes().size();
        // Cancel then closes the dialog, and the checks below find the target as it was.
        return Press(window, IDCANCEL);
    });
    Workspace::Run(target, ID_EDIT_MERGEMODELS);

    EXPECT_EQ(models, std::vector<QString>{"This archive contains no 1-Z/R models"});
    EXPECT_EQ(noSelection, -1);
    EXPECT_EQ(placeholder, -1);
    EXPECT_EQ(boxesWhileOpen, 2u);
    EXPECT_EQ(w.messages.texts(), (std::vector<std::wstring>{L"No model has been selected", L"No model has been selected"}));
    EXPECT_EQ(w.messages.boxes()[0].type, MB_OK | MB_ICONEXCLAMATION);
    EXPECT_EQ(Marks(target, 0), kUnmarked);
    EXPECT_FALSE(target->IsModified());
    EXPECT_EQ(VertexBlocks(target, 0), 1u);
}

TEST(MergeCommand, AFailedMergeCommitsWhatWasStoredButLeavesTheArchiveUnmodified) {
    Workspace w;
    // The second model's bytes cannot be read as a model.
    std::vector<std::uint8_t> damaged = kvtest::MakeRealisticS3D("Bad");
    damaged.resize(damaged.size() / 2);
    // `{}` keeps the default `mats` slot, and `damaged` fills `raw`.
    CDATDoc* doc = w.Open("failing.dat", {Model{0x1000, 0x10000, false, "Good"}, Model{0x1000, 0x10010, false, "Bad", {}, damaged}});
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->m_nModels, 2u);
    // Drops any boxes shown while opening, so the checks below see only the merge's own messages.
    w.messages.Clear();
    Workspace::Select(doc, {0, 1});

    kvtest::ModalScript script;
    script.Then([&](QDialog& window) {
        auto* dlg = DialogOf<CMergeDlg>(window);
        EXPECT_EQ(ListLines(dlg, IDC_MERGE_MODELS).size(), 2u);
        // Row 0 is Good, merged into both selected models. Good succeeds and Bad fails.
        dlg->GetDlgItemAs<QListWidget>(IDC_MERGE_MODELS)->setCurrentRow(0);
        return Press(window, IDOK);
    });
    Workspace::Run(doc, ID_EDIT_MERGEMODELS);

    ASSERT_FALSE(w.messages.boxes().empty());
    EXPECT_EQ(w.messages.boxes().back().text,
              L"Merging of Models Failed!!!\n\nIt is recommended that you exit without saving this file!");
    EXPECT_EQ(w.messages.boxes().back().type, MB_OK | MB_ICONSTOP);
    // The first model's merge went into the image with the commit.
    EXPECT_FALSE(doc->AnyPending());
    EXPECT_EQ(VertexBlocks(doc, 0), 2u);
    EXPECT_EQ(Marks(doc, 0), MarkedAt(4, L'G'));
    EXPECT_EQ(Marks(doc, 1), kUnmarked);
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(doc->GetTitle(), L"failing.dat");
}

// ---------------------------------------------------------------- transparency

TEST(TransparencyDialog, OpensWithNoChangeAndRefusesToCloseWithoutOne) {
    kv::RegisterKorvaneResources();
    kvtest::MessageRecorder messages;
    kvtest::ModalScript script;
    std::vector<QString> texts, items, depthItems;
    int refused = 0, accepted = 0;
    std::size_t boxes = 0;
    script.Then([&](QDialog& window) {
        auto* dlg = DialogOf<CTransparencyDlg>(window);
        // The seven combo ids are consecutive, from ZOOM1 through the single-view box to
        // DEPTHFUNC, which this loop relies on.
        for (int id = IDC_TRANSP_ZOOM1; id <= IDC_TRANSP_DEPTHFUNC; ++id)
            texts.push_back(dlg->GetDlgItemAs<QComboBox>(id)->currentText());
        auto* zoom = dlg->GetDlgItemAs<QComboBox>(IDC_TRANSP_ZOOM3);
        for (int i = 0; i < zoom->count(); ++i) items.push_back(zoom->itemText(i));
        auto* depth = dlg->GetDlgItemAs<QComboBox>(IDC_TRANSP_DEPTHFUNC);
        for (int i = 0; i < depth->count(); ++i) depthItems.push_back(depth->itemText(i));
        // All boxes on No Change: OK is refused with a message and the dialog stays open.
        refused = Press(window, IDOK);
        boxes = messages.boxes().size();
        // Index 2 is Remove and index 1 is "less than", as the item lists read above show.
        SetCombo(dlg, IDC_TRANSP_1ZR, 2);
        SetCombo(dlg, IDC_TRANSP_DEPTHFUNC, 1);
        accepted = Press(window, IDOK);
        return accepted;
    });
    CTransparencyDlg dlg;
    EXPECT_EQ(dlg.DoModal(), IDOK);

    EXPECT_EQ(texts, (std::vector<QString>{"No Change", "No Change", "No Change", "No Change", "No Change", "No Change",
                                           "less than or equal (default)"}));
    EXPECT_EQ(items, (std::vector<QString>{"No Change", "Set", "Remove"}));
    EXPECT_EQ(depthItems, (std::vector<QString>{"less than or equal (default)", "less than"}));
    EXPECT_EQ(refused, -1);
    EXPECT_EQ(boxes, 1u);
    EXPECT_EQ(messages.texts(), std::vector<std::wstring>{L"You have not specified any changes!"});
    EXPECT_EQ(messages.boxes()[0].type, MB_OK | MB_ICONEXCLAMATION);
    EXPECT_EQ(accepted, IDOK);
    // m_nSettings holds the six setting boxes in id order, the sixth being the single-view box.
    EXPECT_EQ(std::vector<int>(dlg.m_nSettings, dlg.m_nSettings + 6), (std::vector<int>{0, 0, 0, 0, 0, 2}));
    EXPECT_EQ(dlg.m_nDepthFunc, 1);
}

// Each drop-down list takes the choice a hand makes: the mouse in the
// dropped list, the arrow keys, the wheel; OK is clicked with the mouse.
TEST(TransparencyDialog, HandsOnTheChoicesMadeByHand) {
    kv::RegisterKorvaneResources();
    kvtest::MessageRecorder messages;
    kvtest::ModalScript script;
    script.Then([&](QDialog& window) {
        auto* dlg = DialogOf<CTransparencyDlg>(window);
        auto combo = [&](int id) { return dlg->GetDlgItemAs<QComboBox>(id); };
        // ZOOM1 gets Set through the dropped list. ZOOM3 moves from No Change down twice to
        // Remove. One wheel step moves the single-view box to Set, as the expected settings show.
        EXPECT_TRUE(kvtest::hand::ChooseWithMouse(combo(IDC_TRANSP_ZOOM1), 1));
        kvtest::hand::Key(combo(IDC_TRANSP_ZOOM3), Qt::Key_Down);
        kvtest::hand::Key(combo(IDC_TRANSP_ZOOM3), Qt::Key_Down);
        kvtest::hand::Wheel(combo(IDC_TRANSP_1ZR), true);
        EXPECT_TRUE(kvtest::hand::ChooseWithMouse(combo(IDC_TRANSP_DEPTHFUNC), 1));
        auto* ok = dlg->GetDlgItemAs<QPushButton>(IDOK);
        // The OK click is a mouse press at the button's centre. If it leaves the dialog open,
        // Cancel ends the run and the checks fail.
        QTest::mouseClick(ok, Qt::LeftButton, Qt::NoModifier, ok->rect().center());
        return window.isVisible() ? Press(window, IDCANCEL) : window.result();
    });
    CTransparencyDlg dlg;
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(std::vector<int>(dlg.m_nSettings, dlg.m_nSettings + 6), (std::vector<int>{1, 0, 2, 0, 0, 1}));
    EXPECT_EQ(dlg.m_nDepthFunc, 1);
    EXPECT_TRUE(messages.boxes().empty());
}

// Zoom level 1 opaque, zoom level 5 transparent, the others opaque.
Model TwentyForTransparency() {
    Model m{0x2000, 0x20000, true, "Twenty"};
    // Views 16 to 19 (zoom index 4) are transparent; when the model follows a single-view model,
    // they sit at rows 17 to 20.
    m.mats = [](int view) { return std::vector<S3DMaterial>{Material(0x1234ABCD, view / 4 == 4)}; };
    return m;
}

// The answer of the transparency dialog: one setting per zoom level, the
// single-view setting, the depth function.
kvtest::ModalScript::Step AnswerTransparency(std::vector<int> settings, int depth = 0) {
    return [settings, depth](QDialog& window) {
        auto* dlg = DialogOf<CTransparencyDlg>(window);
        // `settings` needs six values: i = 0..4 go to the zoom boxes and i = 5 to the single-view
        // box at ZOOM1 + 5.
        for (int i = 0; i < 6; ++i) SetCombo(dlg, IDC_TRANSP_ZOOM1 + i, settings[static_cast<std::size_t>(i)]);
        SetCombo(dlg, IDC_TRANSP_DEPTHFUNC, depth);
        return Press(window, IDOK);
    };
}

TEST(TransparencyCommand, EachZoomLevelTakesItsOwnSettingAndTheReportListsWhatWasDone) {
    Workspace w;
    CDATDoc* doc = w.Open("transp.dat", {Model{0x1000, 0x10000, false, "One"}, TwentyForTransparency()});
    ASSERT_TRUE(doc);
    std::vector<std::vector<std::uint8_t>> before;
    // Snapshots of rows 0 to 20 prove that untouched rows keep their exact bytes.
    for (std::uint32_t row = 0; row <= 20; ++row) before.push_back(Bytes(doc, row));
    Workspace::Select(doc, {0, 1});

    kvtest::ModalScript script;
    ResultSeen seen;
    // Zoom index 0 is Set on opaque views and zoom index 4 is Removed on transparent ones, so both
    // succeed.
    script.Then(AnswerTransparency({1, 0, 0, 0, 2, 0}));
    script.Then(AnswerResult(seen));
    Workspace::Run(doc, ID_EDIT_SETTRANSPARENCY);

    EXPECT_EQ(script.titles(), (std::vector<QString>{"Transparency Settings", "Set/Remove Transparency Operation"}));
    EXPECT_EQ(seen.message, L"All requested operations were carried-out successfully.");
    EXPECT_EQ(seen.ticked, 0);
    // Full success beeps with the information icon; AnswerResult leaves the box unticked, as the
    // program shows it.
    EXPECT_EQ(w.messages.beeps(), std::vector<unsigned>{MB_ICONINFORMATION});
    // OK with the box clear shows no report.
    EXPECT_TRUE(Workspace::ReportTexts(doc).empty());

    // Zoom index 0 (rows 1 to 4) set, zoom index 4 (rows 17 to 20) removed;
    // the rest and the single-view model untouched.
    for (std::uint32_t row = 1; row <= 20; ++row) {
        auto mats = Materials(doc, row);
        ASSERT_EQ(mats.size(), 1u);
        if (row <= 4) {
            EXPECT_EQ(mats[0].materialFlags & 0xFF, 0x3Bu) << row;
            EXPECT_EQ(mats[0].materialSettings, (std::array<std::uint8_t, 4>{7, 3, 4, 5})) << row;
        } else if (row >= 17) {
            EXPECT_EQ(mats[0].materialFlags & 0xFF, 0x2Bu) << row;
            EXPECT_EQ(mats[0].materialSettings, (std::array<std::uint8_t, 4>{4, 3, 1, 0})) << row;
        } else {
            EXPECT_EQ(Bytes(doc, row), before[row]) << row;
        }
    }
    EXPECT_EQ(Bytes(doc, 0), before[0]);
    EXPECT_EQ(Marks(doc, 0), kUnmarked);
    // Only the twenty-view model was changed, so only it gets 'T' at position 5.
    EXPECT_EQ(Marks(doc, 1), MarkedAt(5, L'T'));
    EXPECT_TRUE(doc->IsModified());

    // Again on the modified archive: zoom level 5 is already nontransparent.
    // The heading names the archive without its "*".
    script.Then(AnswerTransparency({0, 0, 0, 0, 2, 0}));
    script.Then(AnswerResult(seen));
    Workspace::Run(doc, ID_EDIT_SETTRANSPARENCY);
    EXPECT_EQ(seen.message, L"The operations requested were not carried-out for any of the selected S3D files!");
    EXPECT_EQ(seen.ticked, 1);
    ASSERT_EQ(Workspace::ReportTexts(doc).size(), 1u);
    EXPECT_EQ(Workspace::ReportTexts(doc)[0],
              L"Transparency Settings Report for transp.dat\r\n"
              L"-------------------------------------------\r\n"
              L"0x5ad0e817 0x002000 0x020400 Block=0 : No action taken - Already nontransparent\r\n"
              L"0x5ad0e817 0x002000 0x020410 Block=0 : No action taken - Already nontransparent\r\n"
              L"0x5ad0e817 0x002000 0x020420 Block=0 : No action taken - Already nontransparent\r\n"
              L"0x5ad0e817 0x002000 0x020430 Block=0 : No action taken - Already nontransparent\r\n");
    // Beeps accumulate across runs in the recorder: information from the first run, stop from this
    // one.
    EXPECT_EQ(w.messages.beeps(), (std::vector<unsigned>{MB_ICONINFORMATION, MB_ICONSTOP}));
    EXPECT_TRUE(w.messages.boxes().empty());
}

TEST(TransparencyCommand, AReportOfBlocksChangedAndLeftListsTheEntriesInViewOrder) {
    Workspace w;
    Model one{0x1000, 0x10000, false, "One"};
    // Block 0 is opaque and block 1 already transparent with the default depth pattern.
    one.mats = [](int) { return std::vector<S3DMaterial>{Material(1, false), Material(2, true)}; };
    CDATDoc* doc = w.Open("mixed.dat", {one, TwentyForTransparency()});
    ASSERT_TRUE(doc);
    Workspace::Select(doc, {0, 1});

    // "less than": blocks made transparent with the other depth function are
    // not recognised.
    kvtest::ModalScript script;
    ResultSeen seen;
    // Set on zoom index 4 and on single-view models, with depth function 1, "less than".
    script.Then(AnswerTransparency({0, 0, 0, 0, 1, 1}, 1));
    script.Then(AnswerResult(seen));
    Workspace::Run(doc, ID_EDIT_SETTRANSPARENCY);

    EXPECT_EQ(seen.message, L"The operations requested were not carried-out for some of the selected S3D files!");
    EXPECT_EQ(seen.ticked, 1);
    EXPECT_EQ(w.messages.beeps(), std::vector<unsigned>{MB_ICONEXCLAMATION});
    ASSERT_EQ(Workspace::ReportTexts(doc).size(), 1u);
    EXPECT_EQ(Workspace::ReportTexts(doc)[0],
              Heading(L"Transparency Settings Report for mixed.dat") +
                  L"0x5ad0e817 0x001000 0x010000 Block=0 : Transparency Set\r\n"
                  L"0x5ad0e817 0x001000 0x010000 Block=1 : No action taken - Unrecognisable settings pattern\r\n"
                  L"0x5ad0e817 0x002000 0x020400 Block=0 : No action taken - Unrecognisable settings pattern\r\n"
                  L"0x5ad0e817 0x002000 0x020410 Block=0 : No action taken - Unrecognisable settings pattern\r\n"
                  L"0x5ad0e817 0x002000 0x020420 Block=0 : No action taken - Unrecognisable settings pattern\r\n"
                  L"0x5ad0e817 0x002000 0x020430 Block=0 : No action taken - Unrecognisable settings pattern\r\n");
    auto mats = Materials(doc, 0);
    ASSERT_EQ(mats.size(), 2u);
    // Set with "less than" writes {7,1,4,5}, where the default depth writes {7,3,4,5}. The block
    // already holding {7,3,4,5} matches neither pattern the edit recognises.
    EXPECT_EQ(mats[0].materialSettings, (std::array<std::uint8_t, 4>{7, 1, 4, 5}));
    EXPECT_EQ(mats[1].materialSettings, (std::array<std::uint8_t, 4>{7, 3, 4, 5}));
    EXPECT_EQ(Marks(doc, 0), MarkedAt(5, L'T'));
    // The twenty-view model had no block changed, so it gets no mark.
    EXPECT_EQ(Marks(doc, 1), kUnmarked);
    EXPECT_TRUE(doc->IsModified());
}

TEST(TransparencyCommand, NothingToChangeStoresNothingAndLeavesTheArchiveUnmodified) {
    Workspace w;
    CDATDoc* doc = w.Open("same.dat", {Model{}});
    ASSERT_TRUE(doc);
    const std::vector<std::uint8_t> before = Bytes(doc, 0);
    Workspace::Select(doc, {0});

    kvtest::ModalScript script;
    ResultSeen seen;
    // Remove on a single-view model that is already opaque: nothing to change.
    script.Then(AnswerTransparency({0, 0, 0, 0, 0, 2}));
    // Clearing the box before OK means no report window, though the program ticked it.
    script.Then(AnswerResult(seen, 0));
    Workspace::Run(doc, ID_EDIT_SETTRANSPARENCY);

    EXPECT_EQ(seen.message, L"The operations requested were not carried-out for any of the selected S3D files!");
    EXPECT_EQ(seen.ticked, 1);
    EXPECT_TRUE(Workspace::ReportTexts(doc).empty());  // the box was cleared before OK
    EXPECT_EQ(Bytes(doc, 0), before);
    EXPECT_FALSE(doc->AnyPending());
    EXPECT_EQ(Marks(doc, 0), kUnmarked);
    EXPECT_FALSE(doc->IsModified());
}

TEST(TransparencyCommand, SettingsForAKindTheSelectionLacksEndBeforeTheCommit) {
    struct Case {
        std::vector<int> settings;
        int model;  // 0 single-view, 1 twenty-view
        const wchar_t* message;
    };
    // Each case asks only for the kind the selection lacks. The command stops with a box before
    // the result dialog, and the document stays unmodified.
    const Case cases[] = {
        {{0, 0, 0, 0, 0, 1}, 1,
         L"You have requested changes only for 1-Z/R models, but your current selection does not contain such models."},
        {{0, 2, 0, 0, 0, 0}, 0,
         L"You have requested changes only for 20-Z/R models, but your current selection does not contain such models."},
    };
    for (const Case& c : cases) {
        Workspace w;
        CDATDoc* doc = w.Open("kinds.dat", {Model{}, TwentyForTransparency()});
        ASSERT_TRUE(doc);
        Workspace::Select(doc, {c.model});
        kvtest::ModalScript script;
        script.Then(AnswerTransparency(c.settings));
        Workspace::Run(doc, ID_EDIT_SETTRANSPARENCY);
        EXPECT_EQ(script.titles(), std::vector<QString>{"Transparency Settings"}) << c.model;
        EXPECT_EQ(w.messages.texts(), std::vector<std::wstring>{c.message});
        ASSERT_FALSE(w.messages.boxes().empty());
        EXPECT_EQ(w.messages.boxes()[0].type, MB_OK | MB_ICONEXCLAMATION);
        EXPECT_FALSE(doc->IsModified());
        // Zero unanswered steps shows the settings dialog appeared and took its answer.
        EXPECT_EQ(script.unanswered(), 0);
    }
}

TEST(TransparencyCommand, AMissingViewMattersOnlyWhenItsZoomLevelIsEdited) {
    Workspace w;
    CDATDoc* doc = w.Open("missing.dat", {TwentyForTransparency()});
    ASSERT_TRUE(doc);
    // View 9 (zoom index 2, rotation 1) goes missing from the index.
    _dbpf_index_entry e = doc->IndexEntry(9);
    ASSERT_EQ(e.instance, 0x20210u);
    e.instance = 0x7777;
    doc->SetIndexEntry(9, e);
    const std::vector<std::uint8_t> before = Bytes(doc, 1);
    Workspace::Select(doc, {0});

    kvtest::ModalScript script;
    ResultSeen seen;
    // Only zoom index 1 (views 4 to 7) is edited, which the missing view 9 does not touch, so the
    // run succeeds.
    script.Then(AnswerTransparency({0, 1, 0, 0, 0, 0}));
    script.Then(AnswerResult(seen, 0));
    Workspace::Run(doc, ID_EDIT_SETTRANSPARENCY);
    EXPECT_EQ(seen.message, L"All requested operations were carried-out successfully.");
    EXPECT_TRUE(w.messages.boxes().empty());
    // Clears the flag so the next run's modified state comes from that run alone.
    doc->SetModifiedFlag(false);

    // Zoom level 1 is edited first; the command ends at the missing view.
    script.Then(AnswerTransparency({1, 0, 2, 0, 0, 0}));
    Workspace::Run(doc, ID_EDIT_SETTRANSPARENCY);
    EXPECT_EQ(script.titles().size(), 3u);  // no result dialog this time
    EXPECT_EQ(w.messages.texts(), std::vector<std::wstring>{L"Internal Error #2! This should never occur!!!"});
    EXPECT_EQ(w.messages.boxes()[0].type, MB_OK);
    // `before` was taken before either run; row 1 is view 1, which only this second run changes.
    EXPECT_NE(Bytes(doc, 1), before);  // zoom index 0 was edited before the stop
    EXPECT_EQ(Materials(doc, 1)[0].materialFlags & 0xFF, 0x3Bu);
    EXPECT_TRUE(doc->IsModified());  // the entries stored before the stop are not dropped unasked
}

// ---------------------------------------------------------------- texture

class TextureTest : public ::testing::Test {
protected:
    // The remembered masks live as long as the program; each test starts
    // from a fresh program's.
    void SetUp() override {
        kv::RegisterKorvaneResources();
        // Both masks are globals kept across dialogs; the same value before and after every test
        // keeps the tests independent of their order.
        g_strFindMask = g_strReplaceMask = L"0x????????";
    }
    void TearDown() override { g_strFindMask = g_strReplaceMask = L"0x????????"; }
};

// The answer of the texture dialog: the two masks typed, then OK.
kvtest::ModalScript::Step AnswerMasks(const QString& find, const QString& replace) {
    // Returns Press's value: IDOK on acceptance, -1 when a refusal keeps the dialog open.
    return [find, replace](QDialog& window) {
        auto* dlg = DialogOf<CRTextureDialog>(window);
        dlg->GetDlgItemAs<QLineEdit>(IDC_RTEX_FIND)->setText(find);
        dlg->GetDlgItemAs<QLineEdit>(IDC_RTEX_REPLACE)->setText(replace);
        return Press(window, IDOK);
    };
}

using TextureDialog = TextureTest;

TEST_F(TextureDialog, FirstUseShowsOpenMasksInTenFixedPitchCharacters) {
    kvtest::MessageRecorder messages;
    kvtest::ModalScript script;
    QString find, replace;
    bool fixed = false, fits = false, red = false;
    int maxLength = 0, pressed = 0;
    script.Then([&](QDialog& window) {
        auto* dlg = DialogOf<CRTextureDialog>(window);
        auto* f = dlg->GetDlgItemAs<QLineEdit>(IDC_RTEX_FIND);
        auto* r = dlg->GetDlgItemAs<QLineEdit>(IDC_RTEX_REPLACE);
        find = f->text();
        replace = r->text();
        fixed = QFontInfo(f->font()).fixedPitch() && QFontInfo(r->font()).fixedPitch();
        // Pixel width of ten characters in the field's font, the width a full mask needs.
        const int text = QFontMetrics(f->font()).horizontalAdvance(QStringLiteral("0x????????"));
        // Ten characters fit, and the field is not much wider than they are.
        fits = f->width() == r->width() && f->width() > text && f->width() < text + 40;
        maxLength = f->maxLength();
        red = DrawnDarkRed(dlg->GetDlgItem(IDC_RTEX_FIND_HINT)) && DrawnDarkRed(dlg->GetDlgItem(IDC_RTEX_REPLACE_HINT));
        // All-'?' replace mask: refused, so the dialog stays open for the Cancel that follows.
        pressed = Press(window, IDOK);
        return Press(window, IDCANCEL);
    });
    CRTextureDialog dlg;
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(find, "0x????????");
    EXPECT_EQ(replace, "0x????????");
    EXPECT_TRUE(fixed);
    EXPECT_TRUE(fits);
    EXPECT_EQ(maxLength, 10);
    EXPECT_TRUE(red);
    // OK at once refuses the replace mask.
    EXPECT_EQ(pressed, -1);
    EXPECT_EQ(messages.texts(),
              std::vector<std::wstring>{L"The Replace ID Mask must contain at least one character other than \"?\""});
    EXPECT_EQ(messages.boxes()[0].type, MB_OK | MB_ICONEXCLAMATION);
}

TEST_F(TextureDialog, MasksAreCheckedAsTyped) {
    const wchar_t* const kInvalid = L"Invalid ID Mask";
    const wchar_t* const kAllOpen = L"The Replace ID Mask must contain at least one character other than \"?\"";
    struct Case {
        const char* find;
        const char* replace;
        const wchar_t* message;  // null: accepted
        int focus;               // the edit the refusal returns to
    };
    // As the cases show, a mask is "0x" or "0X" followed by eight characters, or those eight
    // alone. Each character is a hex digit, '?' or '#', and both masks accept '#'. Any other
    // length, prefix or character is invalid, and a replace mask of only '?' is refused with its
    // own message.
    const Case cases[] = {
        {"0x????????", "0x1234abcd", nullptr, 0},
        {"1234ABCD", "0X####????", nullptr, 0},
        {"0X#?#?aBcD", "????#???", nullptr, 0},
        {"0x1234567", "0x12345678", kInvalid, IDC_RTEX_FIND},     // nine characters
        {"1234567", "0x12345678", kInvalid, IDC_RTEX_FIND},       // seven
        {"", "0x12345678", kInvalid, IDC_RTEX_FIND},
        {"0y12345678", "0x12345678", kInvalid, IDC_RTEX_FIND},
        {"x012345678", "0x12345678", kInvalid, IDC_RTEX_FIND},
        {"0x1234567g", "0x12345678", kInvalid, IDC_RTEX_FIND},    // not a mask character
        {"0x1234 678", "0x12345678", kInvalid, IDC_RTEX_FIND},
        {"0x????????", "0x12zz5678", kInvalid, IDC_RTEX_REPLACE}, // would cut the built ID short
        {"0x????????", "0x-1234567", kInvalid, IDC_RTEX_REPLACE},
        {"0x????????", "123456789", kInvalid, IDC_RTEX_REPLACE},
        {"0x????????", "0x????????", kAllOpen, IDC_RTEX_REPLACE},
        {"0x????????", "????????", kAllOpen, IDC_RTEX_REPLACE},
        {"0x????????", "0X????????", kAllOpen, IDC_RTEX_REPLACE},
    };
    for (const Case& c : cases) {
        kvtest::MessageRecorder messages;
        kvtest::ModalScript script;
        int result = 0, focus = 0;
        script.Then([&](QDialog& window) {
            result = AnswerMasks(c.find, c.replace)(window);
            // The refused mask's edit regains the focus; its control id is read from the
            // "kvControlId" property.
            if (QWidget* f = window.focusWidget()) focus = f->property("kvControlId").toInt();
            // A refused case is closed with Cancel so DoModal returns.
            return result == -1 ? Press(window, IDCANCEL) : result;
        });
        CRTextureDialog dlg;
        const int modal = dlg.DoModal();
        if (!c.message) {
            EXPECT_EQ(modal, IDOK) << c.find << " " << c.replace;
            EXPECT_TRUE(messages.boxes().empty()) << c.find << " " << c.replace;
            EXPECT_EQ(dlg.m_strFind, QString(c.find).toStdWString());
            EXPECT_EQ(dlg.m_strReplace, QString(c.replace).toStdWString());
        } else {
            EXPECT_EQ(result, -1) << c.find << " " << c.replace;
            EXPECT_EQ(messages.texts(), std::vector<std::wstring>{c.message}) << c.find << " " << c.replace;
            EXPECT_EQ(focus, c.focus) << c.find << " " << c.replace;
        }
    }
}

TEST_F(TextureDialog, TheMasksOfTheLastOkComeBackAlsoWhenRefused) {
    kvtest::MessageRecorder messages;
    kvtest::ModalScript script;
    // Accepted, typed without "0x": shown again as typed.
    script.Then(AnswerMasks("1234abcd", "0X####00??"));
    {
        CRTextureDialog dlg;
        EXPECT_EQ(dlg.DoModal(), IDOK);
    }
    QString find, replace;
    script.Then([&](QDialog& window) {
        auto* dlg = DialogOf<CRTextureDialog>(window);
        find = QString::fromStdWString(dlg->GetDlgItemText(IDC_RTEX_FIND));
        replace = QString::fromStdWString(dlg->GetDlgItemText(IDC_RTEX_REPLACE));
        // A refused find mask, then Cancel.
        AnswerMasks("0x12", "0x5678????")(window);
        return Press(window, IDCANCEL);
    });
    {
        CRTextureDialog dlg;
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    }
    EXPECT_EQ(find, "1234abcd");
    EXPECT_EQ(replace, "0X####00??");
    // The refused find text is remembered; the replace mask never reached its
    // member, so the last accepted one stays.
    EXPECT_EQ(g_strFindMask, L"0x12");
    EXPECT_EQ(g_strReplaceMask, L"0X####00??");
    // Cancel alone remembers nothing.
    script.Then([&](QDialog& window) {
        auto* dlg = DialogOf<CRTextureDialog>(window);
        dlg->GetDlgItemAs<QLineEdit>(IDC_RTEX_FIND)->setText(QStringLiteral("0xffffffff"));
        dlg->GetDlgItemAs<QLineEdit>(IDC_RTEX_REPLACE)->setText(QStringLiteral("0x00000000"));
        return Press(window, IDCANCEL);
    });
    CRTextureDialog dlg;
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(g_strFindMask, L"0x12");
    EXPECT_EQ(g_strReplaceMask, L"0X####00??");
    // Across the three runs only the one refusal showed a box.
    EXPECT_EQ(messages.texts(), std::vector<std::wstring>{L"Invalid ID Mask"});
}

using TextureCommand = TextureTest;

TEST_F(TextureCommand, MatchingIdsAreRebuiltAndTheOthersReported) {
    Workspace w;
    Model one{0x1000, 0x10000, false, "One"};
    one.mats = [](int) { return std::vector<S3DMaterial>{Material(0x1234ABCD, false), Material(0x99990000, false)}; };
    CDATDoc* doc = w.Open("texture.dat", {one, Model{0x2000, 0x20000, true, "Twenty"}});
    ASSERT_TRUE(doc);
    Workspace::Select(doc, {0});

    kvtest::ModalScript script;
    ResultSeen seen;
    script.Then(AnswerMasks("1234????", "0X####00??"));
    script.Then(AnswerResult(seen));
    Workspace::Run(doc, ID_EDIT_REPLACETEXTURE);

    EXPECT_EQ(script.titles(), (std::vector<QString>{"Texture Replace Parameters", "Texture Replace Operation"}));
    EXPECT_EQ(seen.message,
              L"The operations requested were not carried-out for some of the selected S3D files/textures!");
    EXPECT_EQ(seen.ticked, 1);
    EXPECT_EQ(w.messages.beeps(), std::vector<unsigned>{MB_ICONEXCLAMATION});
    ASSERT_EQ(Workspace::ReportTexts(doc).size(), 1u);
    EXPECT_EQ(Workspace::ReportTexts(doc)[0],
              L"Texture Replacement Report for texture.dat\r\n"
              L"------------------------------------------\r\n"
              L"0x5ad0e817 0x001000 0x010000 Block=0  Mat=0x1234abcd : Changed to 0x0100cd\r\n"
              L"0x5ad0e817 0x001000 0x010000 Block=1  Mat=0x99990000 : Not Matching\r\n");
    auto mats = Materials(doc, 0);
    ASSERT_EQ(mats.size(), 2u);
    EXPECT_EQ(mats[0].textures.at(0).textureId, 0x000100CDu);
    EXPECT_EQ(mats[1].textures.at(0).textureId, 0x99990000u);
    EXPECT_EQ(Marks(doc, 0), MarkedAt(6, L'X'));
    EXPECT_EQ(Marks(doc, 1), kUnmarked);
    // Changes are committed and the model gets 'X' at position 6.
    EXPECT_FALSE(doc->AnyPending());
    EXPECT_TRUE(doc->IsModified());

    // The masks come back in the next run as they were typed.
    QString find, replace;
    script.Then([&](QDialog& window) {
        auto* dlg = DialogOf<CRTextureDialog>(window);
        find = QString::fromStdWString(dlg->GetDlgItemText(IDC_RTEX_FIND));
        replace = QString::fromStdWString(dlg->GetDlgItemText(IDC_RTEX_REPLACE));
        return Press(window, IDCANCEL);
    });
    Workspace::Run(doc, ID_EDIT_REPLACETEXTURE);
    EXPECT_EQ(find, "1234????");
    EXPECT_EQ(replace, "0X####00??");
    EXPECT_TRUE(w.messages.boxes().empty());
}

TEST_F(TextureCommand, ATwentyViewModelIsEditedViewByViewAndMarkedOnce) {
    Workspace w;
    CDATDoc* doc = w.Open("views.dat", {Model{0x2000, 0x20000, true, "Twenty"}});
    ASSERT_TRUE(doc);
    Workspace::Select(doc, {0});

    kvtest::ModalScript script;
    ResultSeen seen;
    script.Then(AnswerMasks("0x????????", "0x#####???"));
    // Ticking the box after full success still opens the report, which is checked below.
    script.Then(AnswerResult(seen, 1));
    Workspace::Run(doc, ID_EDIT_REPLACETEXTURE);

    EXPECT_EQ(seen.message, L"All requested operations were carried-out successfully.");
    EXPECT_EQ(seen.ticked, 0);
    std::wstring expected = Heading(L"Texture Replacement Report for views.dat");
    for (int j = 0; j < 20; ++j) {
        // Same instance formula as BuildArchive, so view j is row j in this one-model archive.
        const unsigned instance = 0x20000u + static_cast<unsigned>(j / 4) * 0x100 + static_cast<unsigned>(j % 4) * 0x10;
        wchar_t line[128];
        // %#08x pads to eight characters including "0x", so 0x20000 prints as 0x020000, matching
        // the report's six-digit columns.
        std::swprintf(line, 128, L"0x5ad0e817 0x002000 %#08x Block=0  Mat=0x1234abcd : Changed to %#08x\r\n", instance,
                      (instance & 0xFFFFF000u) | 0xBCDu);
        expected += line;
        EXPECT_EQ(Materials(doc, static_cast<std::uint32_t>(j)).at(0).textures.at(0).textureId,
                  (instance & 0xFFFFF000u) | 0xBCDu)
            << j;
    }
    ASSERT_EQ(Workspace::ReportTexts(doc).size(), 1u);
    EXPECT_EQ(Workspace::ReportTexts(doc)[0], expected);
    // Twenty views edited, but the model carries one mark, since Marks reads it once per model.
    EXPECT_EQ(Marks(doc, 0), MarkedAt(6, L'X'));
    EXPECT_TRUE(doc->IsModified());
}

TEST_F(TextureCommand, NothingChangedCommitsButLeavesTheArchiveUnmodified) {
    struct Case {
        const char* name;
        std::vector<S3DMaterial> mats;
        std::wstring lines;
    };
    const Case cases[] = {
        {"nomatch.dat", {Material(0x1234ABCD, false)},
         L"0x5ad0e817 0x001000 0x010000 Block=0  Mat=0x1234abcd : Not Matching\r\n"},
        {"sameid.dat", {Material(0xFFFF0000, false)},
         L"0x5ad0e817 0x001000 0x010000 Block=0  Mat=0xffff0000 : No action taken - Replace ID equals Original ID\r\n"},
        // A model without materials is still processed: no Internal Error #8.
        {"nomats.dat", {}, L""},
    };
    for (const Case& c : cases) {
        Workspace w;
        Model m;
        // The lambda holds `c` by reference; it is called while Open builds the archive, inside
        // the iteration where `c` lives.
        m.mats = [&c](int) { return c.mats; };
        CDATDoc* doc = w.Open(c.name, {m});
        ASSERT_TRUE(doc);
        const std::vector<std::uint8_t> before = Bytes(doc, 0);
        Workspace::Select(doc, {0});
        kvtest::ModalScript script;
        ResultSeen seen;
        script.Then(AnswerMasks("0xffff????", "0x????0000"));
        script.Then(AnswerResult(seen));
        Workspace::Run(doc, ID_EDIT_REPLACETEXTURE);
        EXPECT_EQ(seen.message,
                  L"The operations requested were not carried-out for any of the selected S3D files/textures!")
            << c.name;
        EXPECT_EQ(seen.ticked, 1);
        ASSERT_EQ(Workspace::ReportTexts(doc).size(), 1u) << c.name;
        EXPECT_EQ(Workspace::ReportTexts(doc)[0],
                  Heading(L"Texture Replacement Report for " + QString(c.name).toStdWString()) + c.lines);
        // Every case leaves the entry byte-for-byte as it was and the document unmodified, though
        // the report opens.
        EXPECT_EQ(Bytes(doc, 0), before);
        EXPECT_EQ(Marks(doc, 0), kUnmarked);
        EXPECT_FALSE(doc->IsModified()) << c.name;
        EXPECT_TRUE(w.messages.boxes().empty()) << c.name;
    }
}

TEST_F(TextureCommand, AMissingViewEndsTheCommandWithItsInternalError) {
    Workspace w;
    CDATDoc* doc = w.Open("missing.dat", {Model{0x2000, 0x20000, true, "Twenty"}});
    ASSERT_TRUE(doc);
    // View 9 (zoom index 2, rotation 1) goes missing from the index.
    _dbpf_index_entry e = doc->IndexEntry(9);
    ASSERT_EQ(e.instance, 0x20210u);
    e.instance = 0x7777;
    doc->SetIndexEntry(9, e);
    Workspace::Select(doc, {0});
    kvtest::ModalScript script;
    script.Then(AnswerMasks("0x????????", "0x#####???"));
    Workspace::Run(doc, ID_EDIT_REPLACETEXTURE);
    EXPECT_EQ(script.titles().size(), 1u);  // no result dialog
    EXPECT_EQ(w.messages.texts(), std::vector<std::wstring>{L"Internal Error #2! This should never occur!!!"});
    // View 8 (instance 0x20200) came before view 9 and was changed: (0x20200 & 0xFFFFF000) | 0xBCD
    // = 0x20BCD.
    EXPECT_EQ(Materials(doc, 8).at(0).textures.at(0).textureId, (0x20200u & 0xFFFFF000u) | 0xBCDu);  // edited before the stop
    // The model stopped partway gets no 'X'.
    EXPECT_EQ(Marks(doc, 0), kUnmarked);
}

TEST_F(TextureCommand, NoEntryProcessedIsAnInternalError) {
    Workspace w;
    CDATDoc* doc = w.Open("none.dat", {Model{}});
    ASSERT_TRUE(doc);
    // An empty selection disables the command, so it is called straight on the list view. The
    // dialog still shows, as the single title shows.
    Workspace::Select(doc, {});
    kvtest::ModalScript script;
    script.Then(AnswerMasks("0x????????", "0x00000000"));
    Workspace::ListOf(doc)->OnEditReplaceTexture();
    EXPECT_EQ(script.titles().size(), 1u);
    EXPECT_EQ(w.messages.texts(), std::vector<std::wstring>{L"Internal Error #8! This should never occur!!!"});
    EXPECT_FALSE(doc->IsModified());
}

TEST_F(TextureCommand, AMaterialWithoutTextureEndsTheCommandWithItsMessage) {
    Workspace w;
    S3DMaterial bare = Material(1, false);
    bare.textures.clear();
    Model first{0x1000, 0x10000, false, "First"};
    Model second{0x1000, 0x10010, false, "Second"};
    // The second model's only material has no texture.
    second.mats = [bare](int) { return std::vector<S3DMaterial>{bare}; };
    CDATDoc* doc = w.Open("bare.dat", {first, second});
    ASSERT_TRUE(doc);
    Workspace::Select(doc, {0, 1});
    kvtest::ModalScript script;
    script.Then(AnswerMasks("0x????????", "0x00000001"));
    Workspace::Run(doc, ID_EDIT_REPLACETEXTURE);
    EXPECT_EQ(script.titles().size(), 1u);  // no result dialog
    EXPECT_EQ(w.messages.texts(), std::vector<std::wstring>{L"Encountered an improper argument."});
    // The first model was edited and marked before the second stopped the command with the message
    // box.
    EXPECT_EQ(Marks(doc, 0), MarkedAt(6, L'X'));  // the model before the failure keeps its mark
    EXPECT_EQ(Marks(doc, 1), kUnmarked);
    EXPECT_TRUE(doc->IsModified());  // the first model's new texture is kept in step with the prompt
}

}  // namespace
