// The geometry commands through the real widgets: the dialogs of Measure,
// Scale, Move, Rotate, Flip/Mirror and Re-Orient (defaults, refusals, the
// values they hand on), and each command over single-view and twenty-view
// models of a small archive, its effects read back from the document.

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include "archive/dat_doc.h"
#include "edits/edit_frame.h"
#include "edits/frame_fixture.h"
#include "platform/message.h"
#include "resources/dialogs_geometry.h"
#include "resources/resource.h"
#include "support/archive_fixture.h"
#include "support/hand.h"
#include "support/message_recorder.h"
#include "support/ui_fixture.h"
#include "ui/dat_view.h"
#include "ui/flip_dlg.h"
#include "ui/measure_dlg.h"
#include "ui/move_dlg.h"
#include "ui/reorient_dlg.h"
#include "ui/rotation_dlg.h"
#include "ui/scale_dlg.h"

namespace {

using kvtest::frame::P;
using kvtest::frame::Turned;

// ---------------------------------------------------------------- helpers

CDialog& Dlg(QDialog& w) { return *CDialog::FromWindow(&w); }
// The helpers below take the QDialog window that ModalScript hands to each answer, find the
// CDialog behind it with FromWindow, and reach controls by their resource ids; EditOf returns the
// control as a QLineEdit for reading or setting its text.
QLineEdit* EditOf(QDialog& w, int id) { return Dlg(w).GetDlgItemAs<QLineEdit>(id); }
QWidget* Item(QDialog& w, int id) { return Dlg(w).GetDlgItem(id); }
// click() runs the button as a mouse click would: a push button fires its handler, and a radio or
// check button changes state and notifies the dialog. The enabled state of other controls can
// therefore follow a Click, as the mode tests check.
void Click(QDialog& w, int id) { qobject_cast<QAbstractButton*>(Item(w, id))->click(); }
// Returns the result the dialog holds right after OK, so an answer lambda can pass it back to
// ModalScript. A result of 0 means OK was refused and the window is still open.
int PressOk(QDialog& w) {
    Click(w, IDOK);
    return w.result();
}
// setText works on a disabled edit too. That is how the tests put text into fields of the mode
// that is not chosen, which the dialogs still read.
void SetText(QDialog& w, int id, const char* text) { EditOf(w, id)->setText(QString::fromUtf8(text)); }
// IsDlgButtonChecked gives a nonzero value for a checked radio or check button; comparing it with
// 0 turns that into a bool.
bool Checked(QDialog& w, int id) { return Dlg(w).IsDlgButtonChecked(id) != 0; }
// Reads the text colour from the Active group of the control's palette. The colour is checked
// there whether or not the control is enabled, so a disabled note still reports its set colour.
QColor TextColour(QDialog& w, int id) { return Item(w, id)->palette().color(QPalette::Active, QPalette::WindowText); }
// The colour every note label is expected to have; ordinary labels must differ from it.
const QColor kDarkRed(128, 0, 0);

// One dialog run: `fill` sets the controls up, OK is pressed, and the
// outcome is what DoModal returned, whether the dialog was still open after
// the first press, and the messages shown.
struct Outcome {
    // What DoModal returned, which is IDOK when OK closed the dialog and IDCANCEL when Cancel did.
    int result = 0;
    // True when the window was still visible with a result of 0 after the first OK press, meaning
    // the dialog showed a message and stayed open.
    bool refused = false;
    // Every text the MessageRecorder caught while the dialog ran, in the order shown; a refusal is
    // expected to add exactly one.
    std::vector<std::wstring> messages;
};

// Works for any dialog class with DoModal. The answer runs inside the modal loop, so `fill` sees
// the live controls before OK is pressed.
template <class Dialog>
Outcome RunWithOk(Dialog& dlg, const std::function<void(QDialog&)>& fill) {
    // The recorder lives until after DoModal returns, so it catches messages shown from inside the
    // OK handler.
    kvtest::MessageRecorder rec;
    kvtest::ModalScript script;
    Outcome out;
    script.Then([&](QDialog& w) {
        fill(w);
        Click(w, IDOK);
        // Both tests are needed: a dialog that accepted is no longer visible, and a dialog still
        // open with a nonzero result has already been closed by some other path.
        out.refused = w.isVisible() && w.result() == 0;
        // A refused dialog is cancelled so the test never hangs on it.
        if (out.refused) Click(w, IDCANCEL);
        // After a refusal this is the result Cancel left, so DoModal returns IDCANCEL instead of
        // IDOK.
        return w.result();
    });
    out.result = dlg.DoModal();
    // Copied before `rec` goes out of scope at the end of the function.
    out.messages = rec.texts();
    return out;
}

class GeometryDialogs : public ::testing::Test {
protected:
    // Resources are registered before each test, ahead of any dialog being built from its
    // template.
    void SetUp() override { kv::RegisterKorvaneResources(); }
};

// ---------------------------------------------------------------- Scale dialog

TEST_F(GeometryDialogs, ScaleOpensInFractionModeWithItsFiveChoicesAndRedNotes) {
    kvtest::ModalScript script;
    CScalePercDlg dlg;
    script.Then([&](QDialog& w) {
        EXPECT_EQ(w.windowTitle(), "Scaling Parmeters");
        // The what-to-scale combo opens on its first entry, the uniform choice, and its five items
        // are compared as a whole list so both their order and their wording are checked.
        auto* what = Dlg(w).GetDlgItemAs<QComboBox>(IDC_SCALE_WHAT);
        EXPECT_EQ(what->currentIndex(), 0);
        QStringList items;
        for (int i = 0; i < what->count(); ++i) items << what->itemText(i);
        EXPECT_EQ(items, (QStringList{"All three dimensions (uniform)", "Width (X) only", "Depth (Y) only",
                                      "Height (Z) only", "Width and Depth (X & Y)"}));
        EXPECT_TRUE(Checked(w, IDC_SCALE_FRACTION));
        EXPECT_FALSE(Checked(w, IDC_SCALE_DECIMAL));
        EXPECT_EQ(EditOf(w, IDC_SCALE_NUMERATOR)->text(), "1");
        EXPECT_EQ(EditOf(w, IDC_SCALE_DENOMINATOR)->text(), "1");
        EXPECT_EQ(EditOf(w, IDC_SCALE_FACTOR)->text(), "1");
        // In fraction mode the numerator and denominator group is usable and the decimal factor
        // group is not; both groups are checked control by control so the id of a wrong one
        // appears in the failure.
        for (int id : {IDC_SCALE_NUMERATOR, IDC_SCALE_DENOMINATOR, IDC_SCALE_NUMERATOR_LABEL, IDC_SCALE_FRACTION_NOTE})
            EXPECT_TRUE(Item(w, id)->isEnabled()) << id;
        for (int id : {IDC_SCALE_FACTOR, IDC_SCALE_FACTOR_LABEL, IDC_SCALE_FACTOR_NOTE})
            EXPECT_FALSE(Item(w, id)->isEnabled()) << id;
        // Both notes carry the dark red even while the factor note is disabled, and the plain
        // label at the next check does not.
        EXPECT_EQ(TextColour(w, IDC_SCALE_FRACTION_NOTE), kDarkRed);
        EXPECT_EQ(TextColour(w, IDC_SCALE_FACTOR_NOTE), kDarkRed);
        EXPECT_NE(TextColour(w, IDC_SCALE_NUMERATOR_LABEL), kDarkRed);

        // Switching modes swaps which controls can be used.
        Click(w, IDC_SCALE_DECIMAL);
        for (int id : {IDC_SCALE_NUMERATOR, IDC_SCALE_DENOMINATOR, IDC_SCALE_DENOMINATOR_LABEL, IDC_SCALE_FRACTION_NOTE})
            EXPECT_FALSE(Item(w, id)->isEnabled()) << id;
        for (int id : {IDC_SCALE_FACTOR, IDC_SCALE_FACTOR_LABEL, IDC_SCALE_FACTOR_NOTE})
            EXPECT_TRUE(Item(w, id)->isEnabled()) << id;
        // Switching back re-enables the fraction fields and disables the factor, so a mode can be
        // toggled any number of times.
        Click(w, IDC_SCALE_FRACTION);
        EXPECT_TRUE(Item(w, IDC_SCALE_NUMERATOR)->isEnabled());
        EXPECT_FALSE(Item(w, IDC_SCALE_FACTOR)->isEnabled());
        // Answering Rejected without touching a button ends the modal loop, and DoModal maps that
        // to IDCANCEL.
        return QDialog::Rejected;
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

TEST_F(GeometryDialogs, ScaleChecksOnlyTheNumbersOfItsMode) {
    struct Case {
        bool decimal;
        const char* numerator;
        const char* denominator;
        const char* factor;
        std::wstring message;  // empty: accepted
    };
    // Each row pairs a mode and three texts with the one message expected. For example, fraction
    // 1/1 is refused because the terms are equal, while decimal 7/7 with a factor of 2.5 passes.
    // Decimal 0/500 also passes, since the fraction range is not checked in that mode, yet an
    // empty denominator is still refused as "Enter an integer." because the field is still parsed.
    // The factor limits 0.01 and 10 are both accepted.
    const Case cases[] = {
        {false, "1", "1", "1", L"Nominator and denominator are the same!"},
        {false, "3", "4", "1", L""},  // the factor is not checked in fraction mode
        {false, "0", "4", "1", L"Enter an integer between 1 and 100."},
        {false, "3", "101", "1", L"Enter an integer between 1 and 100."},
        {false, "", "4", "1", L"Enter an integer."},
        {false, "3", "4", "x", L"Enter a number."},  // read in either mode
        {true, "1", "1", "1", L"Can't scale by a factor of 1!"},
        {true, "7", "7", "2.5", L""},  // equal terms are not checked in decimal mode
        {true, "0", "500", "2", L""},
        {true, "1", "1", "0.005", L"Enter a number between 0.01 and 10."},
        {true, "1", "1", "10.5", L"Enter a number between 0.01 and 10."},
        {true, "1", "1", "10", L""},
        {true, "1", "1", "0.01", L""},
        {true, "1", "", "2", L"Enter an integer."},
    };
    for (const Case& c : cases) {
        CScalePercDlg dlg;
        Outcome out = RunWithOk(dlg, [&](QDialog& w) {
            // The mode is chosen before the texts are set; the disabled fields still take text,
            // and the dialog reads all three.
            if (c.decimal) Click(w, IDC_SCALE_DECIMAL);
            SetText(w, IDC_SCALE_NUMERATOR, c.numerator);
            SetText(w, IDC_SCALE_DENOMINATOR, c.denominator);
            SetText(w, IDC_SCALE_FACTOR, c.factor);
        });
        // Builds a label such as "3/101 1" so a failing row can be identified in the test output.
        const std::string what = std::string(c.numerator) + "/" + c.denominator + " " + c.factor;
        if (c.message.empty()) {
            EXPECT_EQ(out.result, IDOK) << what;
            EXPECT_TRUE(out.messages.empty()) << what;
        } else {
            // A refusal must keep the dialog open and show exactly the one expected message, no
            // more.
            EXPECT_TRUE(out.refused) << what;
            EXPECT_EQ(out.messages, std::vector<std::wstring>{c.message}) << what;
        }
    }
}

TEST_F(GeometryDialogs, ScaleHandsOnItsChoiceAndNumbers) {
    CScalePercDlg dlg;
    Outcome out = RunWithOk(dlg, [](QDialog& w) {
        // Index 4 is "Width and Depth (X & Y)"; with 3/4, which passes the fraction checks, the
        // dialog hands the index on unchanged as m_nScaleWhat.
        Dlg(w).GetDlgItemAs<QComboBox>(IDC_SCALE_WHAT)->setCurrentIndex(4);
        SetText(w, IDC_SCALE_NUMERATOR, "3");
        SetText(w, IDC_SCALE_DENOMINATOR, "4");
    });
    ASSERT_EQ(out.result, IDOK);
    EXPECT_EQ(dlg.m_nScaleWhat, 4);
    // Fraction mode is factor type 0, and the untouched factor field keeps its default of 1.0 in
    // m_dFactor.
    EXPECT_EQ(dlg.m_nFactorType, 0);
    EXPECT_EQ(dlg.m_nNumerator, 3);
    EXPECT_EQ(dlg.m_nDenominator, 4);
    EXPECT_EQ(dlg.m_dFactor, 1.0);
}

// The choice of what to scale, made with the mouse in the dropped list, with
// the arrow keys and with the wheel, is the one the dialog hands on.
TEST_F(GeometryDialogs, ScaleHandsOnTheChoiceMadeByHand) {
    using Gesture = std::function<void(QComboBox*)>;
    // Each gesture works on the real combo, and `expected` is the index it must leave chosen.
    const struct {
        const char* name;
        Gesture gesture;
        int expected;
    } cases[] = {
        {"mouse", [](QComboBox* c) { EXPECT_TRUE(kvtest::hand::ChooseWithMouse(c, 3)); }, 3},
        {"mouse, then wheel up", [](QComboBox* c) {
             EXPECT_TRUE(kvtest::hand::ChooseWithMouse(c, 4));
             kvtest::hand::Wheel(c, false);
         }, 3},
        {"keys", [](QComboBox* c) {
             // Two Down presses from the default index 0 land on 2, as do two wheel steps with
             // `true` in the next case.
             kvtest::hand::Key(c, Qt::Key_Down);
             kvtest::hand::Key(c, Qt::Key_Down);
         }, 2},
        {"wheel down twice", [](QComboBox* c) {
             kvtest::hand::Wheel(c, true);
             kvtest::hand::Wheel(c, true);
         }, 2},
    };
    for (const auto& c : cases) {
        CScalePercDlg dlg;
        Outcome out = RunWithOk(dlg, [&](QDialog& w) {
            // The gesture comes first, then 3/4 is typed, because the default 1/1 would be refused
            // for equal terms and the choice would never be handed on.
            c.gesture(Dlg(w).GetDlgItemAs<QComboBox>(IDC_SCALE_WHAT));
            SetText(w, IDC_SCALE_NUMERATOR, "3");
            SetText(w, IDC_SCALE_DENOMINATOR, "4");
        });
        ASSERT_EQ(out.result, IDOK) << c.name;
        EXPECT_EQ(dlg.m_nScaleWhat, c.expected) << c.name;
    }
}

// ---------------------------------------------------------------- Move dialog

TEST_F(GeometryDialogs, MoveRefusesNoChangeAndOffsetsBeyondFourThousand) {
    {
        // The first run only checks the defaults: all three offsets "0" and their notes in dark
        // red. Its DoModal result is not examined.
        kvtest::ModalScript script;
        CMoveOffsetDlg dlg;
        script.Then([&](QDialog& w) {
            EXPECT_EQ(w.windowTitle(), "Coordinates' Offsets");
            for (int id : {IDC_MOVE_X, IDC_MOVE_Y, IDC_MOVE_Z}) EXPECT_EQ(EditOf(w, id)->text(), "0") << id;
            for (int id : {IDC_MOVE_X_NOTE, IDC_MOVE_Y_NOTE, IDC_MOVE_Z_NOTE}) EXPECT_EQ(TextColour(w, id), kDarkRed) << id;
            return QDialog::Rejected;
        });
        dlg.DoModal();
    }
    struct Case {
        const char* x;
        const char* y;
        const char* z;
        std::wstring message;
    };
    // "0.0", "-0" and "0e5" all parse to zero, so that row counts as no change. ±4000 is accepted
    // while ±4000.5 is not, so the limits are inclusive. An empty X with Y of 1 is still refused,
    // because every field must parse even when another one holds a change.
    const Case cases[] = {
        {"0", "0", "0", L"You have not specified any changes!"},
        {"0.0", "-0", "0e5", L"You have not specified any changes!"},
        {"4000.5", "0", "0", L"Enter a number between -4000 and 4000."},
        {"0", "-4000.5", "0", L"Enter a number between -4000 and 4000."},
        {"0", "0", "abc", L"Enter a number."},
        {"", "1", "0", L"Enter a number."},
        {"4000", "-4000", "0", L""},
        {"0", "0", "-2.25", L""},
    };
    for (const Case& c : cases) {
        CMoveOffsetDlg dlg;
        Outcome out = RunWithOk(dlg, [&](QDialog& w) {
            SetText(w, IDC_MOVE_X, c.x);
            SetText(w, IDC_MOVE_Y, c.y);
            SetText(w, IDC_MOVE_Z, c.z);
        });
        const std::string what = std::string(c.x) + " " + c.y + " " + c.z;
        if (c.message.empty()) {
            EXPECT_EQ(out.result, IDOK) << what;
            EXPECT_TRUE(out.messages.empty()) << what;
        } else {
            EXPECT_TRUE(out.refused) << what;
            EXPECT_EQ(out.messages, std::vector<std::wstring>{c.message}) << what;
        }
    }
    CMoveOffsetDlg dlg;
    // Only Y is changed, so X and Z come back as exact zeros and Y as -2.5.
    ASSERT_EQ(RunWithOk(dlg, [](QDialog& w) { SetText(w, IDC_MOVE_Y, "-2.5"); }).result, IDOK);
    EXPECT_EQ(dlg.m_fOffsetX, 0.0f);
    EXPECT_EQ(dlg.m_fOffsetY, -2.5f);
    EXPECT_EQ(dlg.m_fOffsetZ, 0.0f);
}

// ---------------------------------------------------------------- Rotation dialog

TEST_F(GeometryDialogs, RotationOpensClockwiseNinetyWithTheFreeAngleDisabled) {
    kvtest::ModalScript script;
    CRotationDlg dlg;
    script.Then([&](QDialog& w) {
        EXPECT_EQ(w.windowTitle(), "Rotation Parameters");
        // The dialog opens on Clockwise and 90 with the free-angle edit holding "0". Both the edit
        // and its note are disabled until Free is chosen, and choosing 270 disables them again.
        EXPECT_TRUE(Checked(w, IDC_ROTATE_CLOCKWISE));
        EXPECT_TRUE(Checked(w, IDC_ROTATE_90));
        EXPECT_EQ(EditOf(w, IDC_ROTATE_FREEANGLE)->text(), "0");
        EXPECT_FALSE(Item(w, IDC_ROTATE_FREEANGLE)->isEnabled());
        EXPECT_FALSE(Item(w, IDC_ROTATE_FREE_NOTE)->isEnabled());
        EXPECT_EQ(TextColour(w, IDC_ROTATE_FREE_NOTE), kDarkRed);
        Click(w, IDC_ROTATE_FREE);
        EXPECT_TRUE(Item(w, IDC_ROTATE_FREEANGLE)->isEnabled());
        EXPECT_TRUE(Item(w, IDC_ROTATE_FREE_NOTE)->isEnabled());
        Click(w, IDC_ROTATE_270);
        EXPECT_FALSE(Item(w, IDC_ROTATE_FREEANGLE)->isEnabled());
        return QDialog::Rejected;
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

TEST_F(GeometryDialogs, RotationTurnsFollowDirectionAndAngle) {
    struct Case {
        // For a fixed angle, `turns` is the number of clockwise quarter turns. For a free angle,
        // `turns` is 0 and `degrees` is the clockwise angle: counterclockwise 30.5 becomes 360 −
        // 30.5 = 329.5.
        int direction;
        int angle;
        const char* free;
        int turns;
        double degrees;
    };
    const Case cases[] = {
        {IDC_ROTATE_CLOCKWISE, IDC_ROTATE_90, "0", 1, 0},       {IDC_ROTATE_CLOCKWISE, IDC_ROTATE_180, "0", 2, 0},
        {IDC_ROTATE_CLOCKWISE, IDC_ROTATE_270, "0", 3, 0},      {IDC_ROTATE_COUNTERCLOCKWISE, IDC_ROTATE_90, "0", 3, 0},
        {IDC_ROTATE_COUNTERCLOCKWISE, IDC_ROTATE_180, "0", 2, 0}, {IDC_ROTATE_COUNTERCLOCKWISE, IDC_ROTATE_270, "0", 1, 0},
        {IDC_ROTATE_CLOCKWISE, IDC_ROTATE_FREE, "30.5", 0, 30.5}, {IDC_ROTATE_COUNTERCLOCKWISE, IDC_ROTATE_FREE, "30.5", 0, 329.5},
        {IDC_ROTATE_CLOCKWISE, IDC_ROTATE_FREE, "0.01", 0, 0.01}, {IDC_ROTATE_CLOCKWISE, IDC_ROTATE_FREE, "359.99", 0, 359.99},
    };
    for (const Case& c : cases) {
        CRotationDlg dlg;
        Outcome out = RunWithOk(dlg, [&](QDialog& w) {
            // The direction, then the angle, then the free text are set. In the fixed-angle rows
            // the edit keeps "0", which is accepted because the range is only enforced when Free
            // is chosen.
            Click(w, c.direction);
            Click(w, c.angle);
            SetText(w, IDC_ROTATE_FREEANGLE, c.free);
        });
        ASSERT_EQ(out.result, IDOK) << c.direction << " " << c.angle;
        EXPECT_EQ(dlg.m_nTurns, c.turns) << c.direction << " " << c.angle;
        // Counterclockwise 90 gives 3 turns, the same as clockwise 270, and the fixed angles leave
        // m_dAngle at 0.
        EXPECT_DOUBLE_EQ(dlg.m_dAngle, c.degrees) << c.direction << " " << c.angle;
    }
}

TEST_F(GeometryDialogs, RotationRefusesFreeAnglesOutsideTheRangeAndAnyTextThatIsNoNumber) {
    struct Case {
        int angle;
        const char* free;
        std::wstring message;
    };
    const Case cases[] = {
        {IDC_ROTATE_FREE, "0", L"Enter a number between 0.01 and 359.99."},
        {IDC_ROTATE_FREE, "360", L"Enter a number between 0.01 and 359.99."},
        {IDC_ROTATE_FREE, "", L"Enter a number."},
        // The edit is read even while it is disabled.
        {IDC_ROTATE_90, "abc", L"Enter a number."},
        {IDC_ROTATE_90, "", L"Enter a number."},
    };
    for (const Case& c : cases) {
        CRotationDlg dlg;
        Outcome out = RunWithOk(dlg, [&](QDialog& w) {
            // Free is chosen first and the text set, then `c.angle` is clicked. For the 90 rows
            // this disables the edit again, yet its text is still read on OK.
            Click(w, IDC_ROTATE_FREE);
            SetText(w, IDC_ROTATE_FREEANGLE, c.free);
            Click(w, c.angle);
        });
        EXPECT_TRUE(out.refused) << c.free;
        // "0" and "360" are just outside the inclusive range 0.01 to 359.99 that the previous test
        // accepts at both ends.
        EXPECT_EQ(out.messages, std::vector<std::wstring>{c.message}) << c.free;
    }
}

// ---------------------------------------------------------------- Flip and Re-Orient dialogs

TEST_F(GeometryDialogs, FlipEnablesOnlyTheRowOfTheCheckedMode) {
    kvtest::ModalScript script;
    CFlipModelDlg dlg;
    // A mode's row is its icon and its note, and the two are expected to be enabled or disabled
    // together.
    auto rowEnabled = [](QDialog& w, int icon, int note) {
        return Item(w, icon)->isEnabled() && Item(w, note)->isEnabled();
    };
    auto rowDisabled = [](QDialog& w, int icon, int note) {
        return !Item(w, icon)->isEnabled() && !Item(w, note)->isEnabled();
    };
    script.Then([&](QDialog& w) {
        EXPECT_EQ(w.windowTitle(), "Flip/Mirror Options");
        // The dialog opens in Flip mode with Reverse checked; only the Flip row is enabled.
        EXPECT_TRUE(Checked(w, IDC_FLIP_FLIP));
        EXPECT_TRUE(Checked(w, IDC_FLIP_REVERSE));
        EXPECT_TRUE(rowEnabled(w, IDC_FLIP_FLIP_ICON, IDC_FLIP_FLIP_NOTE));
        EXPECT_TRUE(rowDisabled(w, IDC_FLIP_MIRROR_ICON, IDC_FLIP_MIRROR_NOTE));
        EXPECT_TRUE(rowDisabled(w, IDC_FLIP_INVERT_ICON, IDC_FLIP_INVERT_NOTE));
        for (int id : {IDC_FLIP_FLIP_NOTE, IDC_FLIP_MIRROR_NOTE, IDC_FLIP_INVERT_NOTE}) EXPECT_EQ(TextColour(w, id), kDarkRed);
        // The Invert icon has a pixmap even while its row is disabled, so the image was loaded
        // when the dialog opened.
        EXPECT_FALSE(Dlg(w).GetDlgItemAs<QLabel>(IDC_FLIP_INVERT_ICON)->pixmap().isNull());
        Click(w, IDC_FLIP_INVERT);
        EXPECT_TRUE(rowDisabled(w, IDC_FLIP_FLIP_ICON, IDC_FLIP_FLIP_NOTE));
        EXPECT_TRUE(rowDisabled(w, IDC_FLIP_MIRROR_ICON, IDC_FLIP_MIRROR_NOTE));
        EXPECT_TRUE(rowEnabled(w, IDC_FLIP_INVERT_ICON, IDC_FLIP_INVERT_NOTE));
        // Reverse starts checked, so this click clears it and m_bReverseTriangles comes back 0.
        // Invert, the third mode, is m_nMode 2.
        Click(w, IDC_FLIP_REVERSE);
        return PressOk(w);
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.m_nMode, 2);
    EXPECT_EQ(dlg.m_bReverseTriangles, 0);
}

TEST_F(GeometryDialogs, ReorientTurnsAddedToEveryRotation) {
    struct Case {
        int direction;
        int angle;
        int turns;
    };
    // Re-orient counts turns the other way from the rotation dialog: clockwise 90 is 3 here but 1
    // there. Each row equals (4 − rotation turns) mod 4, so 180 stays 2 in both directions.
    const Case cases[] = {
        {IDC_ROTATE_CLOCKWISE, IDC_ROTATE_90, 3},        {IDC_ROTATE_CLOCKWISE, IDC_ROTATE_180, 2},
        {IDC_ROTATE_CLOCKWISE, IDC_ROTATE_270, 1},       {IDC_ROTATE_COUNTERCLOCKWISE, IDC_ROTATE_90, 1},
        {IDC_ROTATE_COUNTERCLOCKWISE, IDC_ROTATE_180, 2}, {IDC_ROTATE_COUNTERCLOCKWISE, IDC_ROTATE_270, 3},
    };
    for (const Case& c : cases) {
        CReorientDlg dlg;
        Outcome out = RunWithOk(dlg, [&](QDialog& w) {
            EXPECT_EQ(w.windowTitle(), "Re-Orientation Parameters");
            Click(w, c.direction);
            Click(w, c.angle);
        });
        ASSERT_EQ(out.result, IDOK);
        EXPECT_EQ(dlg.m_nTurns, c.turns) << c.direction << " " << c.angle;
    }
    // Untouched, it opens on Clockwise 90°.
    CReorientDlg dlg;
    ASSERT_EQ(RunWithOk(dlg, [](QDialog& w) {
                  EXPECT_TRUE(Checked(w, IDC_ROTATE_CLOCKWISE));
                  EXPECT_TRUE(Checked(w, IDC_ROTATE_90));
              }).result,
              IDOK);
    // Untouched, the defaults Clockwise and 90 give 3 turns.
    EXPECT_EQ(dlg.m_nTurns, 3);
}

// ---------------------------------------------------------------- Measure dialog

TEST_F(GeometryDialogs, MeasureShowsSixDecimalsAndTheOccupantAsWidthHeightDepth) {
    kvtest::ModalScript script;
    CMeasureDlg dlg;
    // The values are set on the dialog object before DoModal, and the fields show them formatted
    // with six decimals.
    dlg.m_dWidth = 12.5;
    dlg.m_dDepth = 8;
    dlg.m_dHeight = 3;
    dlg.m_dFromX = -6.25;
    dlg.m_dToX = 6.25;
    dlg.m_dFromY = 1e300;  // wider than any fixed buffer
    dlg.m_dToY = 4;
    dlg.m_dFromZ = 0;
    dlg.m_dToZ = 3;
    script.Then([&](QDialog& w) {
        EXPECT_EQ(w.windowTitle(), "Model Dimensions");
        EXPECT_EQ(EditOf(w, IDC_MEASURE_WIDTH)->text(), "12.500000");
        EXPECT_EQ(EditOf(w, IDC_MEASURE_DEPTH)->text(), "8.000000");
        EXPECT_EQ(EditOf(w, IDC_MEASURE_HEIGHT)->text(), "3.000000");
        // The occupant field lists width, then height, then depth: 12.5, 3 and 8, which is not the
        // order of the three fields above it.
        EXPECT_EQ(EditOf(w, IDC_MEASURE_OCCUPANT)->text(), "12.500000,3.000000,8.000000");
        EXPECT_EQ(EditOf(w, IDC_MEASURE_FROMX)->text(), "-6.250000");
        EXPECT_EQ(EditOf(w, IDC_MEASURE_TOX)->text(), "6.250000");
        // 1e300 printed in fixed notation has 301 digits before the point, then the point and six
        // decimals, giving 301 + 7 characters.
        EXPECT_EQ(EditOf(w, IDC_MEASURE_FROMY)->text().size(), 301 + 7);
        EXPECT_TRUE(EditOf(w, IDC_MEASURE_FROMY)->text().endsWith(".000000"));
        EXPECT_EQ(EditOf(w, IDC_MEASURE_TOZ)->text(), "3.000000");
        EXPECT_TRUE(EditOf(w, IDC_MEASURE_WIDTH)->isReadOnly());
        // OK is hidden and the resize control is both hidden and disabled, so Cancel, relabelled
        // "Close", is the only visible way out.
        EXPECT_FALSE(Item(w, IDOK)->isVisible());
        EXPECT_FALSE(Item(w, IDC_MEASURE_RESIZEW)->isVisible());
        EXPECT_FALSE(Item(w, IDC_MEASURE_RESIZEW)->isEnabled());
        EXPECT_EQ(Dlg(w).GetDlgItemText(IDCANCEL), L"Close");
        Click(w, IDCANCEL);
        return w.result();
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

TEST_F(GeometryDialogs, MeasureEnterReadsTheFieldsBack) {
    // A model without vertices: its extents are negative, so Enter is refused
    // with the range message and the dialog stays until closed.
    {
        kvtest::MessageRecorder rec;
        kvtest::ModalScript script;
        CMeasureDlg dlg;
        // Negative extents such as these fall outside 0 to 1000 when the fields are read back.
        dlg.m_dWidth = dlg.m_dDepth = dlg.m_dHeight = -20000;
        bool open = false;
        script.Then([&](QDialog& w) {
            EXPECT_EQ(EditOf(w, IDC_MEASURE_WIDTH)->text(), "-20000.000000");
            // Return in a field presses the hidden default button. The dialog reads the width
            // back, refuses it with the range message and stays open.
            QTest::keyClick(EditOf(w, IDC_MEASURE_TOX), Qt::Key_Return);
            open = w.isVisible() && w.result() == 0;
            // Escape cancels even after a refusal, so DoModal returns IDCANCEL.
            QTest::keyClick(&w, Qt::Key_Escape);
            return w.result();
        });
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
        EXPECT_TRUE(open);
        EXPECT_EQ(rec.texts(), std::vector<std::wstring>{L"Enter a number between 0 and 1000."});
    }
    struct Case {
        const char* width;
        std::wstring message;
        double value;
    };
    // "12.5 metres" is read as 12.5 and leading blanks are skipped, while "nan" counts as no
    // number at all. 1001 is refused just above the limit of 1000.
    const Case cases[] = {
        {"12.5 metres", L"", 12.5},  // whatever follows the number is ignored
        {"  7", L"", 7},
        {"abc", L"Enter a number.", 0},
        {"", L"Enter a number.", 0},
        {"nan", L"Enter a number.", 0},
        {"1001", L"Enter a number between 0 and 1000.", 0},
    };
    for (const Case& c : cases) {
        kvtest::MessageRecorder rec;
        kvtest::ModalScript script;
        CMeasureDlg dlg;
        bool closed = false;
        script.Then([&](QDialog& w) {
            SetText(w, IDC_MEASURE_WIDTH, c.width);
            // The keypad Enter key presses the default button just as Return does at the start of
            // this test.
            QTest::keyClick(EditOf(w, IDC_MEASURE_WIDTH), Qt::Key_Enter);
            // IDOK means the width was accepted; otherwise Cancel is clicked so DoModal can
            // return.
            closed = w.result() == IDOK;
            if (!closed) Click(w, IDCANCEL);
            return w.result();
        });
        dlg.DoModal();
        if (c.message.empty()) {
            EXPECT_TRUE(closed) << c.width;
            EXPECT_EQ(dlg.m_dWidth, c.value) << c.width;
            EXPECT_TRUE(rec.texts().empty()) << c.width;
        } else {
            EXPECT_FALSE(closed) << c.width;
            EXPECT_EQ(rec.texts(), std::vector<std::wstring>{c.message}) << c.width;
        }
    }
}

// ---------------------------------------------------------------- the commands

constexpr std::uint32_t kGroupSingle = 0x100;
// Each model has its own group. The set's twenty views share kInstTwenty as a base, and view j
// gets base + (j / 4) × 0x100 + (j % 4) × 0x10; view 7, for example, is 0x20000 + 0x100 + 0x30 =
// 0x20130.
constexpr std::uint32_t kGroupTwenty = 0x200;
constexpr std::uint32_t kGroupOther = 0x300;
constexpr std::uint32_t kInstSingle = 0x1000;
constexpr std::uint32_t kInstTwenty = 0x20000;
constexpr std::uint32_t kInstOther = 0x3000;

// Three points, read back through the entry's vertices. The flip tests show its triangle indices
// as {0, 1, 2}.
const std::vector<P> kPoints = {{1, 2, 3}, {-4, 5, 6}, {7, -8, 9}};
// The extents are x 0 to 12.5, y 0 to 3 and z 0 to 8, which the Measure command reports as width
// 12.5, height 3 and depth 8.
const std::vector<P> kOtherPoints = {{0, 0, 0}, {12.5f, 3, 8}, {2, 1, 4}};

// The archive the commands run on: a single-view model, a twenty-view set
// whose entry of rotation r holds kPoints turned r quarter turns, and a
// second single-view model; entries compressed so stores change sizes.
// `entry` may replace the bytes of any entry (by group and view). With
// `unevenSet`, the set's entry of rotation r holds r more points (all at the
// origin), so its views differ in size and the DIR tells them apart.
using EntryHook = std::function<void(std::uint32_t group, int view, std::vector<std::uint8_t>& bytes)>;

kvtest::DbpfBuilder SmallArchive(const EntryHook& entry, bool unevenSet) {
    using namespace kvtest::frame;
    kvtest::DbpfBuilder b;
    auto add = [&](std::uint32_t group, std::uint32_t instance, int view, const kvtest::S3DBuilder& model) {
        // Every entry is built from its model here, then handed to the hook before it is added, so
        // a test can damage exactly one entry.
        std::vector<std::uint8_t> bytes = EntryOf(model, true);
        if (entry) entry(group, view, bytes);
        b.Add(kTypeS3D, group, instance, std::move(bytes));
    };
    add(kGroupSingle, kInstSingle, 0, ModelOf(kPoints));
    // View j holds kPoints turned j % 4 quarter turns, so views 0, 4, 8 and so on share rotation
    // 0.
    for (int j = 0; j < 20; ++j) {
        std::vector<P> points;
        for (const P& p : kPoints) points.push_back(Turned(p, j % 4));
        // With unevenSet, rotation 3 carries three extra origin points, so the four rotations have
        // four different entry sizes.
        if (unevenSet) points.insert(points.end(), static_cast<std::size_t>(j % 4), P{0, 0, 0});
        add(kGroupTwenty, kInstTwenty + static_cast<std::uint32_t>(j / 4) * 0x100u + static_cast<std::uint32_t>(j % 4) * 0x10u,
            j, ModelOf(points));
    }
    // The second single-view model comes last in the archive.
    add(kGroupOther, kInstOther, 0, ModelOf(kOtherPoints));
    return b;
}

// A document opened from the small archive, with its list in a real widget.
class GeometryCommands : public ::testing::Test {
protected:
    void SetUp() override { kv::RegisterKorvaneResources(); }
    // The view is released before the document. The tests that Open more than once call TearDown
    // between runs, so each Open starts without the earlier objects.
    void TearDown() override {
        view.reset();
        doc.reset();
    }

    void Open(const EntryHook& entry = {}, bool unevenSet = false) {
        // Opens a document on the built archive; ASSERT stops the test if it did not open.
        doc = kvtest::frame::Open(SmallArchive(entry, unevenSet));
        ASSERT_TRUE(doc);
        view = std::make_unique<CDATView>();
        doc->AddView(view.get());
        // OnInitialUpdate fills the list. The widget is then sized and shown, and Settle lets
        // pending events run so the list is laid out before rows are selected.
        view->OnInitialUpdate();
        view->resize(900, 400);
        view->show();
        kvtest::Settle();
        // Messages shown while opening are dropped, so `rec` holds only what the command under
        // test shows.
        rec.Clear();
    }

    // A linear search: a model's nRow names an index row, whose group is compared. The first model
    // of the group is returned, and -1 comes back after a recorded failure.
    int ModelOfGroup(std::uint32_t group) const {
        for (std::size_t m = 0; m < doc->m_pModels.size(); ++m)
            if (doc->IndexEntry(static_cast<std::uint32_t>(doc->m_pModels[m].nRow)).group == group) return static_cast<int>(m);
        ADD_FAILURE() << "no model of group " << group;
        return -1;
    }
    int ListRowOf(std::uint32_t group) const {
        // The list row can differ from the model's position once the list is sorted, so selection
        // always goes through RowOf.
        return view->GetListModel().RowOf(ModelOfGroup(group));
    }
    void Select(const std::vector<std::uint32_t>& groups) {
        // Clearing first makes the selection exactly the groups given; an empty vector leaves
        // nothing selected.
        view->ClearSelectedItems();
        for (std::uint32_t g : groups) view->SetItemSelected(ListRowOf(g), true);
    }
    // Num descending: the second single-view model, the set, the first.
    void SortNumDescending() {
        // A click on the Num header sorts the list. The assertions check that the set is in row 1,
        // above the first single-view model, so a selection of both reaches the set first.
        view->OnHeaderItemClick(CDATListModel::kColNum);
        ASSERT_EQ(view->GetItemData(0), ModelOfGroup(kGroupOther));
        ASSERT_EQ(view->GetItemData(1), ModelOfGroup(kGroupTwenty));
    }
    bool Enabled(unsigned id) {
        // A CCmdUI for `id` is sent through the view's command routing as an update; the handler's
        // choice lands in m_bEnabled.
        CCmdUI ui(id);
        view->OnCmdMsg(id, &ui);
        return ui.m_bEnabled;
    }
    // Runs command `id` through the view's message map; `answer` fills its
    // dialog (nothing: the dialog is not expected to show).
    void Run(unsigned id, std::function<int(QDialog&)> answer = {}) {
        kvtest::ModalScript script;
        // Without an answer nothing is queued; a test that passes none expects no dialog to be
        // shown.
        if (answer) script.Then(std::move(answer));
        // A null CCmdUI makes OnCmdMsg run the command itself, and the ASSERT requires the view to
        // handle it.
        ASSERT_TRUE(view->OnCmdMsg(id, nullptr));
        // `titles` lists the dialogs shown during the command, and `unanswered` counts answers
        // left unused, for example when a handler stops before its dialog.
        titles = script.titles();
        unanswered = script.unanswered();
    }

    std::wstring Marks(std::uint32_t group) const {
        const auto& s = doc->m_pModels[static_cast<std::size_t>(ModelOfGroup(group))].szStatus;
        // Only the first seven status characters are compared, one position per kind of change.
        return std::wstring(s.data(), 7);
    }
    static std::wstring MarkOnly(int position) {
        // In the tests, flip marks position 0, move position 1, rotate and re-orient position 2,
        // and scale position 3.
        std::wstring m(7, kUnchangedMark);
        m[static_cast<std::size_t>(position)] = kChangeLetters[position];
        return m;
    }
    static std::vector<P> PointsIn(CDATDoc& d, int row) {
        std::vector<P> out;
        // The vertices of the entry at `row` are read from the document and reduced to points, in
        // order.
        for (const _s3d_vertex& v : kvtest::frame::VerticesOf(d, row)) out.push_back(kvtest::frame::PointOf(v));
        return out;
    }
    std::vector<P> Points(int row) { return PointsIn(*doc, row); }
    // The DIR as the command left it equals one rebuilt from the index now.
    void ExpectDirInStep() {
        ASSERT_GE(doc->m_nDirRow, 0);
        const std::vector<std::uint8_t> dir = kvtest::frame::BytesOf(*doc, doc->m_nDirRow);
        // Rebuilding writes a fresh DIR from the index as it is now; if it differs from the bytes
        // read before, the command left the DIR out of step.
        ASSERT_TRUE(doc->RebuildDirectory());
        EXPECT_EQ(kvtest::frame::BytesOf(*doc, doc->m_nDirRow), dir);
    }
    int SingleRow() const { return kvtest::frame::RowOf(*doc, kInstSingle); }
    int OtherRow() const { return kvtest::frame::RowOf(*doc, kInstOther); }
    // FindViewRow starts from the set's own row and finds view j, so it returns a row only while
    // that view's instance still follows the numbering scheme.
    int ViewRow(int j) const {
        return doc->FindViewRow(doc->m_pModels[static_cast<std::size_t>(ModelOfGroup(kGroupTwenty))].nRow, j);
    }
    static std::vector<P> Map(const std::vector<P>& in, const std::function<P(P)>& f) {
        std::vector<P> out;
        for (const P& p : in) out.push_back(f(p));
        return out;
    }
    // Every view of the set holds `f` of kPoints turned to its rotation.
    void ExpectSetHolds(const std::function<P(P)>& f) {
        for (int j = 0; j < 20; ++j)
            EXPECT_EQ(Points(ViewRow(j)), Map(kPoints, [&](P p) { return Turned(f(p), j % 4); })) << "view " << j;
    }
    void ExpectSetUntouched() {
        ExpectSetHolds([](P p) { return p; });
    }
    // A command that completed: marks on the given models, nothing pending,
    // the document modified.
    void ExpectCompleted() {
        // A completed command leaves nothing pending, the document modified and no message shown.
        EXPECT_FALSE(doc->AnyPending());
        EXPECT_TRUE(doc->IsModified());
        EXPECT_TRUE(rec.texts().empty());
    }

    // Built with the fixture, so it records for the whole test; Open clears it and tests clear it
    // between steps.
    kvtest::MessageRecorder rec;
    std::unique_ptr<CDATDoc> doc;
    std::unique_ptr<CDATView> view;
    std::vector<QString> titles;
    int unanswered = 0;
};

TEST_F(GeometryCommands, EnablingFollowsTheSelection) {
    Open();
    Select({});
    // With nothing selected, every geometry command is disabled.
    for (unsigned id : {ID_EDIT_MEASUREMODEL, ID_EDIT_SCALEMODELS, ID_EDIT_MOVEMODELS, ID_EDIT_ROTATEMODELS,
                        ID_EDIT_FLIPMODELS, ID_EDIT_REORIENT})
        EXPECT_FALSE(Enabled(id)) << id;
    Select({kGroupSingle});
    EXPECT_TRUE(Enabled(ID_EDIT_MEASUREMODEL));
    EXPECT_TRUE(Enabled(ID_EDIT_SCALEMODELS));
    EXPECT_TRUE(Enabled(ID_EDIT_MOVEMODELS));
    EXPECT_TRUE(Enabled(ID_EDIT_ROTATEMODELS));
    EXPECT_TRUE(Enabled(ID_EDIT_FLIPMODELS));
    // A single-view model allows everything but Re-Orient; a twenty-view set allows Measure and
    // Re-Orient but not Rotate or Flip.
    EXPECT_FALSE(Enabled(ID_EDIT_REORIENT));
    Select({kGroupTwenty});
    EXPECT_TRUE(Enabled(ID_EDIT_MEASUREMODEL));
    EXPECT_FALSE(Enabled(ID_EDIT_ROTATEMODELS));
    EXPECT_FALSE(Enabled(ID_EDIT_FLIPMODELS));
    EXPECT_TRUE(Enabled(ID_EDIT_REORIENT));
    Select({kGroupSingle, kGroupTwenty});
    // Measure needs exactly one model, and a set in a mixed selection disables Rotate, Flip and
    // Re-Orient while Scale and Move stay enabled.
    EXPECT_FALSE(Enabled(ID_EDIT_MEASUREMODEL));
    EXPECT_TRUE(Enabled(ID_EDIT_SCALEMODELS));
    EXPECT_TRUE(Enabled(ID_EDIT_MOVEMODELS));
    EXPECT_FALSE(Enabled(ID_EDIT_ROTATEMODELS));
    EXPECT_FALSE(Enabled(ID_EDIT_FLIPMODELS));
    EXPECT_FALSE(Enabled(ID_EDIT_REORIENT));
}

TEST_F(GeometryCommands, CancelledDialogsChangeNothing) {
    Open();
    Select({kGroupSingle, kGroupTwenty});
    // A byte image of the document before any command, compared at the end to show that nothing
    // was written.
    const std::vector<std::uint8_t> image = kvtest::ImageOf(*doc);
    for (unsigned id : {ID_EDIT_SCALEMODELS, ID_EDIT_MOVEMODELS}) {
        Run(id, [](QDialog& w) {
            Click(w, IDCANCEL);
            return w.result();
        });
        // Each command showed exactly its own dialog, so the Cancel came from it.
        EXPECT_EQ(titles.size(), 1u);
    }
    Select({kGroupSingle});
    // Answering Rejected without pressing a button must leave the document just as Cancel does.
    Run(ID_EDIT_ROTATEMODELS, [](QDialog&) { return QDialog::Rejected; });
    Run(ID_EDIT_FLIPMODELS, [](QDialog&) { return QDialog::Rejected; });
    Select({kGroupTwenty});
    Run(ID_EDIT_REORIENT, [](QDialog&) { return QDialog::Rejected; });
    EXPECT_EQ(kvtest::ImageOf(*doc), image);
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(Marks(kGroupSingle), std::wstring(7, kUnchangedMark));
    EXPECT_EQ(Marks(kGroupTwenty), std::wstring(7, kUnchangedMark));
    EXPECT_TRUE(rec.texts().empty());
}

TEST_F(GeometryCommands, ScaleWidthOnlySwapsXAndZInOddRotations) {
    Open();
    Select({kGroupSingle, kGroupTwenty});
    Run(ID_EDIT_SCALEMODELS, [](QDialog& w) {
        // The dialog has a parent, so it is owned rather than free-standing.
        EXPECT_EQ(w.parentWidget() != nullptr, true);  // the view owns it
        // Index 1 is "Width (X) only"; decimal mode with a factor of 2 doubles x in each model's
        // own frame.
        Dlg(w).GetDlgItemAs<QComboBox>(IDC_SCALE_WHAT)->setCurrentIndex(1);
        Click(w, IDC_SCALE_DECIMAL);
        SetText(w, IDC_SCALE_FACTOR, "2");
        return PressOk(w);
    });
    auto twiceX = [](P p) { return P{2 * p.x, p.y, p.z}; };
    EXPECT_EQ(Points(SingleRow()), Map(kPoints, twiceX));
    ExpectSetHolds(twiceX);
    // Only the selected models change; the other model keeps its points and its marks.
    EXPECT_EQ(Points(OtherRow()), kOtherPoints);  // not selected
    EXPECT_EQ(Marks(kGroupSingle), MarkOnly(3));
    EXPECT_EQ(Marks(kGroupTwenty), MarkOnly(3));
    EXPECT_EQ(Marks(kGroupOther), std::wstring(7, kUnchangedMark));
    // The hint rewrote the Changes cell of the list.
    EXPECT_EQ(view->GetItemText(ListRowOf(kGroupTwenty), CDATListModel::kColChanges), QString::fromStdWString(MarkOnly(3)));
    ExpectCompleted();

    // The committed image holds the new bytes: it reopens with them.
    auto reopened = kvtest::OpenArchive(kvtest::ImageOf(*doc), "scaled.dat");
    ASSERT_TRUE(reopened);
    EXPECT_EQ(PointsIn(*reopened, kvtest::frame::RowOf(*reopened, kInstSingle)), Map(kPoints, twiceX));
    // kInstTwenty + 0x10 is view 1, rotation 1, where the doubled x appears after one quarter
    // turn.
    EXPECT_EQ(PointsIn(*reopened, kvtest::frame::RowOf(*reopened, kInstTwenty + 0x10)),
              Map(kPoints, [&](P p) { return Turned(twiceX(p), 1); }));
}

TEST_F(GeometryCommands, ScaleByAFractionScalesAllThreeDimensions) {
    Open();
    Select({kGroupTwenty});
    Run(ID_EDIT_SCALEMODELS, [](QDialog& w) {
        SetText(w, IDC_SCALE_NUMERATOR, "3");
        SetText(w, IDC_SCALE_DENOMINATOR, "2");
        return PressOk(w);
    });
    ExpectSetHolds([](P p) {
        // The expected points are computed in double and narrowed to float, and compared exactly:
        // 3/2 on these integer points gives halves that float holds exactly.
        return P{static_cast<float>(p.x * 3.0 / 2.0), static_cast<float>(p.y * 3.0 / 2.0), static_cast<float>(p.z * 3.0 / 2.0)};
    });
    EXPECT_EQ(Points(SingleRow()), kPoints);
    EXPECT_EQ(Marks(kGroupTwenty), MarkOnly(3));
    ExpectCompleted();
}

TEST_F(GeometryCommands, MoveEastFollowsEachViewsRotation) {
    Open();
    Select({kGroupSingle, kGroupTwenty});
    Run(ID_EDIT_MOVEMODELS, [](QDialog& w) {
        SetText(w, IDC_MOVE_X, "16");
        SetText(w, IDC_MOVE_Y, "3");
        SetText(w, IDC_MOVE_Z, "-2.5");
        return PressOk(w);
    });
    // East is the model's x, towards the prop arrow its z, up its y; each
    // view takes the offset turned to its own rotation.
    auto moved = [](P p) { return P{p.x + 16, p.y - 2.5f, p.z + 3}; };
    EXPECT_EQ(Points(SingleRow()), Map(kPoints, moved));
    ExpectSetHolds(moved);
    EXPECT_EQ(Marks(kGroupSingle), MarkOnly(1));
    EXPECT_EQ(Marks(kGroupTwenty), MarkOnly(1));
    ExpectCompleted();
}

TEST_F(GeometryCommands, RotateTurnsSingleViewModelsAQuarterClockwise) {
    Open();
    Select({kGroupSingle, kGroupOther});
    // The defaults, Clockwise and 90, give one quarter turn to each selected single-view model;
    // the unselected set stays as it was.
    Run(ID_EDIT_ROTATEMODELS, [](QDialog& w) { return PressOk(w); });
    auto quarter = [](P p) { return Turned(p, 1); };
    EXPECT_EQ(Points(SingleRow()), Map(kPoints, quarter));
    EXPECT_EQ(Points(OtherRow()), Map(kOtherPoints, quarter));
    EXPECT_EQ(Marks(kGroupSingle), MarkOnly(2));
    EXPECT_EQ(Marks(kGroupOther), MarkOnly(2));
    ExpectSetUntouched();
    ExpectCompleted();
}

TEST_F(GeometryCommands, RotateByAFreeNinetyMatchesTheQuarterTurnToRounding) {
    Open();
    Select({kGroupSingle});
    Run(ID_EDIT_ROTATEMODELS, [](QDialog& w) {
        Click(w, IDC_ROTATE_FREE);
        SetText(w, IDC_ROTATE_FREEANGLE, "90");
        return PressOk(w);
    });
    const std::vector<P> got = Points(SingleRow());
    const std::vector<P> want = Map(kPoints, [](P p) { return Turned(p, 1); });
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        // A free 90° turn goes through trigonometry, so x and z may differ from the quarter turn
        // by rounding, while y, the axis of the turn, is exact.
        EXPECT_NEAR(got[i].x, want[i].x, 1e-5);
        EXPECT_EQ(got[i].y, want[i].y);
        EXPECT_NEAR(got[i].z, want[i].z, 1e-5);
    }
    EXPECT_EQ(Marks(kGroupSingle), MarkOnly(2));
    ExpectCompleted();
}

TEST_F(GeometryCommands, FlipNegatesZAndReversesTrianglesByDefault) {
    Open();
    Select({kGroupSingle});
    // The defaults, Flip with Reverse checked, negate z and reverse the triangle's index order
    // from {0, 1, 2} to {2, 1, 0}.
    Run(ID_EDIT_FLIPMODELS, [](QDialog& w) { return PressOk(w); });
    EXPECT_EQ(Points(SingleRow()), Map(kPoints, [](P p) { return P{p.x, p.y, -p.z}; }));
    EXPECT_EQ(kvtest::frame::IndicesOf(*doc, SingleRow()), (std::vector<std::uint16_t>{2, 1, 0}));
    EXPECT_EQ(Marks(kGroupSingle), MarkOnly(0));
    ExpectCompleted();
}

TEST_F(GeometryCommands, MirrorWithoutReversingLeavesTheTriangles) {
    Open();
    Select({kGroupOther});
    Run(ID_EDIT_FLIPMODELS, [](QDialog& w) {
        Click(w, IDC_FLIP_MIRROR);
        // This click clears the default Reverse, so the mirror negates x but keeps the index
        // order.
        Click(w, IDC_FLIP_REVERSE);
        return PressOk(w);
    });
    EXPECT_EQ(Points(OtherRow()), Map(kOtherPoints, [](P p) { return P{-p.x, p.y, p.z}; }));
    EXPECT_EQ(kvtest::frame::IndicesOf(*doc, OtherRow()), (std::vector<std::uint16_t>{0, 1, 2}));
    EXPECT_EQ(Marks(kGroupOther), MarkOnly(0));
    ExpectCompleted();
}

TEST_F(GeometryCommands, ReorientClockwiseRenumbersTheViewsAndRebuildsTheDirectory) {
    // The uneven set gives its views different sizes, so a DIR that fell out of step with the
    // renumbering would show in ExpectDirInStep.
    Open({}, true);
    const int base = doc->m_pModels[static_cast<std::size_t>(ModelOfGroup(kGroupTwenty))].nRow;
    std::vector<int> rowsOfRotation;
    for (int r = 0; r < 4; ++r) rowsOfRotation.push_back(ViewRow(r));
    // Rotation 0 of the first four views is the row the model itself points at.
    ASSERT_EQ(rowsOfRotation[0], base);
    Select({kGroupTwenty});
    // The defaults give 3 turns, so rotation r takes the instance of rotation (r + 3) % 4.
    Run(ID_EDIT_REORIENT, [](QDialog& w) { return PressOk(w); });
    // Rotations 0, 1, 2, 3 become 3, 0, 1, 2.
    for (int r = 0; r < 4; ++r)
        EXPECT_EQ(doc->IndexEntry(static_cast<std::uint32_t>(rowsOfRotation[static_cast<std::size_t>(r)])).instance,
                  kInstTwenty + static_cast<std::uint32_t>((r + 3) % 4) * 0x10u)
            << r;
    const int m = ModelOfGroup(kGroupTwenty);
    // The model now points at the row that holds rotation 0, which is the former rotation 1, and
    // the Num cell of the list shows that row.
    EXPECT_EQ(doc->m_pModels[static_cast<std::size_t>(m)].nRow, rowsOfRotation[1]);
    EXPECT_EQ(view->GetItemText(view->GetListModel().RowOf(m), CDATListModel::kColNum), QString::number(rowsOfRotation[1]));
    EXPECT_EQ(Marks(kGroupTwenty), MarkOnly(2));
    EXPECT_TRUE(doc->IsModified());
    EXPECT_TRUE(rec.texts().empty());
    ExpectDirInStep();
    // Saved, the archive reopens with the set turned: the new view 0 holds
    // what rotation 1 held.
    auto reopened = kvtest::OpenArchive(kvtest::ImageOf(*doc), "turned.dat");
    ASSERT_TRUE(reopened);
    EXPECT_TRUE(rec.texts().empty());
    // Rotation 1 held kPoints turned once plus one origin point from the uneven set, and after the
    // renumbering that entry opens as view 0.
    std::vector<P> want = Map(kPoints, [](P p) { return Turned(p, 1); });
    want.push_back({0, 0, 0});
    EXPECT_EQ(PointsIn(*reopened, kvtest::frame::RowOf(*reopened, kInstTwenty)), want);
}

TEST_F(GeometryCommands, MeasureShowsTheOneSelectedModelAndChangesNothing) {
    Open();
    Select({kGroupOther});
    std::map<int, QString> shown;
    // Saves the text of every field of each Measure dialog shown, keyed by id, and closes it with
    // Rejected.
    auto capture = [&](QDialog& w) {
        for (int id : {IDC_MEASURE_WIDTH, IDC_MEASURE_DEPTH, IDC_MEASURE_HEIGHT, IDC_MEASURE_OCCUPANT, IDC_MEASURE_FROMX,
                       IDC_MEASURE_TOX, IDC_MEASURE_FROMY, IDC_MEASURE_TOY, IDC_MEASURE_FROMZ, IDC_MEASURE_TOZ})
            shown[id] = EditOf(w, id)->text();
        return QDialog::Rejected;
    };
    Run(ID_EDIT_MEASUREMODEL, capture);
    EXPECT_EQ(titles, std::vector<QString>{"Model Dimensions"});
    EXPECT_EQ(shown[IDC_MEASURE_WIDTH], "12.500000");
    EXPECT_EQ(shown[IDC_MEASURE_DEPTH], "8.000000");
    EXPECT_EQ(shown[IDC_MEASURE_HEIGHT], "3.000000");
    EXPECT_EQ(shown[IDC_MEASURE_OCCUPANT], "12.500000,3.000000,8.000000");
    EXPECT_EQ(shown[IDC_MEASURE_FROMX], "0.000000");
    EXPECT_EQ(shown[IDC_MEASURE_TOX], "12.500000");
    // The dialog's Y fields take the model's z and its Z fields the model's y: 0 to 8 and 0 to 3
    // for the other model.
    EXPECT_EQ(shown[IDC_MEASURE_FROMY], "0.000000");  // the model's z
    EXPECT_EQ(shown[IDC_MEASURE_TOY], "8.000000");
    EXPECT_EQ(shown[IDC_MEASURE_FROMZ], "0.000000");  // the model's y
    EXPECT_EQ(shown[IDC_MEASURE_TOZ], "3.000000");

    // A twenty-view set measures in the frame of rotation 0.
    Select({kGroupTwenty});
    Run(ID_EDIT_MEASUREMODEL, capture);
    // Rotation 0 holds kPoints: x from −4 to 7 gives width 11, y from −8 to 5 gives height 13 and
    // FromZ −8, and z from 3 to 9 gives depth 6 and ToY 9. The occupant lists 11, 13 and 6 as
    // width, height and depth.
    EXPECT_EQ(shown[IDC_MEASURE_WIDTH], "11.000000");
    EXPECT_EQ(shown[IDC_MEASURE_FROMX], "-4.000000");
    EXPECT_EQ(shown[IDC_MEASURE_TOY], "9.000000");
    EXPECT_EQ(shown[IDC_MEASURE_FROMZ], "-8.000000");
    EXPECT_EQ(shown[IDC_MEASURE_OCCUPANT], "11.000000,13.000000,6.000000");

    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(Marks(kGroupTwenty), std::wstring(7, kUnchangedMark));
    EXPECT_TRUE(rec.texts().empty());

    // Two rows: the handler does nothing if it is reached anyway.
    Select({kGroupOther, kGroupSingle});
    Run(ID_EDIT_MEASUREMODEL, capture);
    // No dialog title was recorded, so the handler returned before showing one.
    EXPECT_TRUE(titles.empty());
}

// ---------------------------------------------------------------- failures

// Cuts one entry's bytes in half so it no longer loads.
EntryHook Damage(std::uint32_t group, int view) {
    return [group, view](std::uint32_t g, int v, std::vector<std::uint8_t>& bytes) {
        // Only the entry of that group and view is cut to half its length; for example
        // Damage(kGroupTwenty, 5) affects view 5 alone.
        if (g == group && v == view) bytes.resize(bytes.size() / 2);
    };
}

TEST_F(GeometryCommands, AnEntryThatFailsStopsTheCommandBeforeTheCommit) {
    // The set's view 5 cannot be loaded: views 0 to 4 are moved, the set is
    // not marked, the model after it is not reached, nothing is committed.
    Open(Damage(kGroupTwenty, 5));
    Select({kGroupSingle, kGroupTwenty, kGroupOther});
    Run(ID_EDIT_MOVEMODELS, [](QDialog& w) {
        // Z of 1 becomes +1 on the model's y, which is what `up` expects below.
        SetText(w, IDC_MOVE_Z, "1");
        return PressOk(w);
    });
    // The load's own messages, none of the command's.
    ASSERT_FALSE(rec.texts().empty());
    // rfind at position 0 tests that the last message begins with the decode error text.
    EXPECT_EQ(rec.texts().back().rfind(L"S3D Decoding Error!!!", 0), 0u);
    for (const std::wstring& t : rec.texts()) EXPECT_EQ(t.find(L"Internal Error"), std::wstring::npos);
    auto up = [](P p) { return P{p.x, p.y + 1, p.z}; };
    EXPECT_EQ(Points(SingleRow()), Map(kPoints, up));
    // Views 0 to 4 carry the move, view 5 is the damaged one and is not read, and views 6 to 19
    // are untouched.
    for (int j = 0; j < 5; ++j) EXPECT_EQ(Points(ViewRow(j)), Map(kPoints, [&](P p) { return Turned(up(p), j % 4); }));
    for (int j = 6; j < 20; ++j) EXPECT_EQ(Points(ViewRow(j)), Map(kPoints, [&](P p) { return Turned(p, j % 4); }));
    EXPECT_EQ(Points(OtherRow()), kOtherPoints);
    EXPECT_EQ(Marks(kGroupSingle), MarkOnly(1));
    EXPECT_EQ(Marks(kGroupTwenty), std::wstring(7, kUnchangedMark));
    EXPECT_EQ(Marks(kGroupOther), std::wstring(7, kUnchangedMark));
    // What was stored before the stop is in the archive: closing asks first.
    EXPECT_TRUE(doc->IsModified());
    rec.Clear();

    // The next command that completes folds the stored entries in.
    Select({kGroupOther});
    Run(ID_EDIT_SCALEMODELS, [](QDialog& w) {
        // Numerator 2 over the default denominator 1 is a valid fraction, so this scale completes.
        SetText(w, IDC_SCALE_NUMERATOR, "2");
        return PressOk(w);
    });
    ExpectCompleted();
    auto reopened = kvtest::OpenArchive(kvtest::ImageOf(*doc), "folded.dat");
    ASSERT_TRUE(reopened);
    // View 1 of the set now opens from the saved image moved up, so the entries stored by the
    // failed move were committed along with the scale.
    EXPECT_EQ(PointsIn(*reopened, kvtest::frame::RowOf(*reopened, kInstTwenty + 0x10)),
              Map(kPoints, [&](P p) { return Turned(up(p), 1); }));
}

TEST_F(GeometryCommands, AViewMissingFromTheIndexIsAnInternalError) {
    struct Case {
        unsigned id;
        std::function<int(QDialog&)> answer;
        std::wstring message;
    };
    const Case cases[] = {
        {ID_EDIT_SCALEMODELS,
         [](QDialog& w) {
             SetText(w, IDC_SCALE_NUMERATOR, "2");
             return PressOk(w);
         },
         L"Internal Error #1! This should never occur!!!"},
        {ID_EDIT_MOVEMODELS,
         [](QDialog& w) {
             SetText(w, IDC_MOVE_X, "1");
             return PressOk(w);
         },
         L"Internal Error #3! This should never occur!!!"},
    };
    for (const Case& c : cases) {
        Open();
        // View 7 renumbered out of the set after the table was built.
        const int row7 = ViewRow(7);
        _dbpf_index_entry e = doc->IndexEntry(static_cast<std::uint32_t>(row7));
        // Adding 0x8 moves view 7 off the 0x10 step, for example from 0x20130 to 0x20138, so
        // FindViewRow no longer finds it while the model table still counts twenty views.
        e.instance += 0x8;
        doc->SetIndexEntry(static_cast<std::uint32_t>(row7), e);
        // Sorting puts the set ahead of the single-view model, so the command meets the broken set
        // first and stops before the other model.
        SortNumDescending();
        Select({kGroupTwenty, kGroupSingle});
        Run(c.id, c.answer);
        // Exactly one message is shown; scale and move report different internal error numbers.
        EXPECT_EQ(rec.texts(), std::vector<std::wstring>{c.message});
        EXPECT_EQ(Marks(kGroupTwenty), std::wstring(7, kUnchangedMark));
        EXPECT_EQ(Points(SingleRow()), kPoints) << "the model after it is not reached";
        EXPECT_TRUE(doc->IsModified()) << "views 0 to 6 were stored before the stop";
        // Released here so the next case can Open a fresh document.
        TearDown();
    }
}

TEST_F(GeometryCommands, ModelsOfTheWrongKindAreInternalErrors) {
    // The enabling rules keep these selections away; a handler reached anyway
    // stops at the first wrong model.
    struct Case {
        unsigned id;
        std::vector<std::uint32_t> groups;
        std::wstring message;
    };
    const Case cases[] = {
        {ID_EDIT_ROTATEMODELS, {kGroupTwenty, kGroupSingle}, L"Internal Error #4! This should never occur!!!"},
        {ID_EDIT_FLIPMODELS, {kGroupTwenty, kGroupSingle}, L"Internal Error #5! This should never occur!!!"},
    };
    for (const Case& c : cases) {
        Open();
        // The set comes first, so the handler meets the wrong kind of model before any single-view
        // model is changed.
        SortNumDescending();
        Select(c.groups);
        Run(c.id, [](QDialog& w) { return PressOk(w); });
        EXPECT_EQ(rec.texts(), std::vector<std::wstring>{c.message});
        EXPECT_EQ(Points(SingleRow()), kPoints);
        EXPECT_EQ(Marks(kGroupSingle), std::wstring(7, kUnchangedMark));
        // Unlike a missing view, nothing was stored before the stop, so the document stays
        // unmodified.
        EXPECT_FALSE(doc->IsModified());
        TearDown();
    }
}

TEST_F(GeometryCommands, ReorientGoesOnPastAFailedModelAndKeepsRenumberedOnesInStep) {
    // A set whose views are not all there fails with its own message, stays
    // unmarked, and the command still marks the document modified.
    Open();
    const int row7 = ViewRow(7);
    _dbpf_index_entry e = doc->IndexEntry(static_cast<std::uint32_t>(row7));
    e.instance += 0x8;
    doc->SetIndexEntry(static_cast<std::uint32_t>(row7), e);
    Select({kGroupTwenty});
    Run(ID_EDIT_REORIENT, [](QDialog& w) { return PressOk(w); });
    ASSERT_EQ(rec.texts().size(), 1u);
    // Twenty views less the one renumbered out of the set leaves 19, and the message names that
    // count.
    EXPECT_NE(rec.texts()[0].find(L"19 Z/R views found"), std::wstring::npos);
    EXPECT_EQ(Marks(kGroupTwenty), std::wstring(7, kUnchangedMark));
    EXPECT_TRUE(doc->IsModified());
    TearDown();

    // A set renumbered before a single-view model stops the command: the DIR
    // still follows the new numbering and the document is marked modified,
    // so the turn is neither out of step nor lost.
    Open({}, true);
    // The row of rotation 1 is taken before the sort, while ViewRow still finds it by its
    // instance.
    const std::uint32_t view1Row = static_cast<std::uint32_t>(ViewRow(1));
    SortNumDescending();
    Select({kGroupTwenty, kGroupSingle});
    Run(ID_EDIT_REORIENT, [](QDialog& w) { return PressOk(w); });
    EXPECT_EQ(rec.texts(), std::vector<std::wstring>{L"Internal Error #6! This should never occur!!!"});
    // After three turns, rotation 1 takes (1 + 3) % 4 = 0, the base instance, even though the
    // command then stopped at the single-view model.
    EXPECT_EQ(doc->IndexEntry(view1Row).instance, kInstTwenty);
    EXPECT_EQ(Marks(kGroupTwenty), MarkOnly(2));
    EXPECT_TRUE(doc->IsModified());
    rec.Clear();
    // The DIR written during the stopped command must match one rebuilt from the renumbered index.
    ExpectDirInStep();
}

TEST_F(GeometryCommands, AFailedMeasureShowsNoDialog) {
    // Damaging view 17 is enough to make Measure of the set fail, although it reports in the frame
    // of rotation 0.
    Open(Damage(kGroupTwenty, 17));
    Select({kGroupTwenty});
    Run(ID_EDIT_MEASUREMODEL, [](QDialog&) { return QDialog::Rejected; });
    EXPECT_TRUE(titles.empty());
    ASSERT_FALSE(rec.texts().empty());
    // The last message shown is the internal error, and no dialog title was recorded.
    EXPECT_EQ(rec.texts().back(), L"Internal Error #34! This should never occur!!!");
    EXPECT_FALSE(doc->IsModified());
}

}  // namespace
