// The sample archive the repository ships is what its generator writes, it
// opens in the program as six models with their names, and the Edit commands
// a newcomer tries first show their working result on it.

#include <map>

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QString>
#include <QTest>

#include <gtest/gtest.h>

#include "app_fixture.h"
#include "archive/dat_doc.h"
#include "resources/dialogs_material.h"
#include "resources/resource.h"
#include "sample_archive.h"
#include "support/hand.h"
#include "ui/dat_view.h"
#include "ui/rpt_dlg.h"

namespace {

TEST(Sample, TheShippedArchiveIsWhatTheGeneratorWrites) {
    EXPECT_EQ(kvtest::ReadFileBytes(KORVANE_SAMPLE), kvsample::BuildSampleArchive())
        << "re-make it: make_sample samples/sample.SC4Model";
}

TEST(Sample, OpensWithSixModels) {
    kvtest::ClearKorvaneSettings();
    kvtest::AppRun run({QString::fromUtf8(KORVANE_SAMPLE)});
    ASSERT_TRUE(run.started);
    auto* list = dynamic_cast<CDATView*>(run.frame()->MDIGetActive()->GetActiveView());
    ASSERT_TRUE(list);
    ASSERT_EQ(list->GetItemCount(), 6);
    QStringList names;
    for (int r = 0; r < 6; ++r) names << list->GetItemText(r, CDATListModel::kColName) + "/" + list->GetItemText(r, CDATListModel::kColViews);
    EXPECT_EQ(names, (QStringList{"Garden_Shed/1", "Water_Tower/1", "Bus_Stop/1", "Billboard/1", "Corner_Shop/20",
                                  "Office_Block/20"}));
    EXPECT_TRUE(run.messages.boxes().empty());
    run.End();
    kvtest::ClearKorvaneSettings();
}

void ClickWithMouse(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center()); }

// How often each outcome stands in a transparency report, and the outcome of
// one entry ("type group instance").
struct Outcomes {
    std::map<QString, int> counts;
    std::map<QString, QString> byEntry;
};
Outcomes ReadReport(const std::wstring& report) {
    Outcomes out;
    const QStringList lines = QString::fromStdWString(report).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    for (const QString& line : lines.mid(2)) {
        const QString outcome = line.section(QStringLiteral(": "), 1);
        ++out.counts[outcome];
        out.byEntry[line.section(u' ', 0, 2)] = outcome;
    }
    return out;
}

// Set Transparency on every model of the sample, then Remove, as a newcomer
// tries it: the rows chosen with Ctrl+A, the command by its key, each level's
// choice with the arrow keys, OK and the report's box clicked. The opaque
// models become transparent, the see-through ones are said to be so already,
// and Remove then takes it from all of them; no block is unrecognisable.
TEST(Sample, SetAndRemoveTransparencyWorkOnEveryModel) {
    kvtest::ClearKorvaneSettings();
    const QString copy = QString::fromStdString(kvtest::WriteTempFile("sample-transparency.SC4Model",
                                                                       kvtest::ReadFileBytes(KORVANE_SAMPLE)));
    kvtest::AppRun run({copy});
    ASSERT_TRUE(run.started);
    auto* list = dynamic_cast<CDATView*>(run.frame()->MDIGetActive()->GetActiveView());
    ASSERT_TRUE(list);
    auto* doc = dynamic_cast<CDATDoc*>(list->GetDocument());
    ASSERT_TRUE(doc);
    // A click into the list brings its window forward (after a report
    // window), Ctrl+A chooses every row.
    auto chooseAll = [&] {
        // The window system gives the frame back its activation after a dialog.
        run.frame()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(run.frame()));
        const QRect first = list->visualRect(list->model()->index(0, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, first.center());
        kvtest::hand::Key(list, Qt::Key_A, Qt::ControlModifier);
        kvtest::Settle();
        EXPECT_EQ(list->GetSelectedCount(), 6);
    };

    // One run of the command: `downs` presses of Down on each of the six
    // settings; the result dialog's sentence and whether its box was ticked.
    struct Seen {
        std::wstring message;
        int ticked = -1;
    };
    auto command = [&](int downs) {
        Seen seen;
        kvtest::ModalScript script;
        script.Then([&](QDialog& window) {
            CDialog* dlg = CDialog::FromWindow(&window);
            for (int id = IDC_TRANSP_ZOOM1; id <= IDC_TRANSP_1ZR; ++id)
                for (int k = 0; k < downs; ++k) kvtest::hand::Key(dlg->GetDlgItemAs<QComboBox>(id), Qt::Key_Down);
            ClickWithMouse(dlg->GetDlgItemAs<QPushButton>(IDOK));
            return window.isVisible() ? static_cast<int>(IDCANCEL) : window.result();
        });
        script.Then([&](QDialog& window) {
            CDialog* dlg = CDialog::FromWindow(&window);
            seen.message = dlg->GetDlgItemText(IDC_RPT_MESSAGE);
            seen.ticked = dlg->IsDlgButtonChecked(IDC_RPT_DISPLAY);
            if (!seen.ticked) ClickWithMouse(dlg->GetDlgItemAs<QCheckBox>(IDC_RPT_DISPLAY));
            ClickWithMouse(dlg->GetDlgItemAs<QPushButton>(IDOK));
            return window.isVisible() ? static_cast<int>(IDCANCEL) : window.result();
        });
        QTest::keyClick(list, Qt::Key_T, Qt::AltModifier);
        kvtest::Settle();
        EXPECT_EQ(script.unanswered(), 0);
        return seen;
    };

    chooseAll();
    const Seen set = command(1);
    EXPECT_EQ(set.message, L"The operations requested were not carried-out for some of the selected S3D files!");
    EXPECT_EQ(set.ticked, 1);
    auto reports = kvtest::Workspace::ReportTexts(doc);
    ASSERT_EQ(reports.size(), 1u);
    Outcomes outcomes = ReadReport(reports.back());
    // Three opaque single-view models and the Corner Shop's twenty views; the
    // Bus Stop and the Office Block's twenty views are see-through.
    EXPECT_EQ(outcomes.counts, (std::map<QString, int>{{"Transparency Set", 23},
                                                        {"No action taken - Already transparent", 21}}));
    EXPECT_EQ(outcomes.byEntry["0x5ad0e817 0x1a2b0002 0x031000"], "No action taken - Already transparent");
    EXPECT_EQ(outcomes.byEntry["0x5ad0e817 0x1a2b0001 0x030000"], "Transparency Set");
    EXPECT_TRUE(doc->IsModified());

    chooseAll();
    const Seen removed = command(2);
    EXPECT_EQ(removed.message, L"All requested operations were carried-out successfully.");
    EXPECT_EQ(removed.ticked, 0);
    reports = kvtest::Workspace::ReportTexts(doc);
    ASSERT_EQ(reports.size(), 2u);
    outcomes = ReadReport(reports.back());
    EXPECT_EQ(outcomes.counts, (std::map<QString, int>{{"Transparency Removed", 44}}));
    EXPECT_TRUE(run.messages.boxes().empty());

    doc->SetModifiedFlag(false);
    run.End();
    kvtest::ClearKorvaneSettings();
}

}  // namespace
