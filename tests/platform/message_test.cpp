/*
 * These tests check that AfxMessageBox passes its text and type to the handler installed with
 * kv::SetMessageBoxHandler and returns that handler's answer, and that without a handler it
 * answers the type's default button. They also check the icon kv::EffectiveIcon picks and the
 * answers the recorder gives from its script. The handler is process-wide state, so each test puts
 * back the handler that SetMessageBoxHandler handed it.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/message.h"
#include "support/message_recorder.h"

namespace {

// One call as a handler saw it, kept in order of arrival.
struct Box {
    std::wstring text;
    unsigned type;
};

// Installs a handler for the test's lifetime and puts back what was there.
class ScopedBoxHandler {
public:
    explicit ScopedBoxHandler(kv::MessageBoxHandler h) : m_old(kv::SetMessageBoxHandler(std::move(h))) {}
    ~ScopedBoxHandler() { kv::SetMessageBoxHandler(std::move(m_old)); }

private:
    // The handler that was installed before this one, moved back in the destructor.
    kv::MessageBoxHandler m_old;
};

}  // namespace

// The default button is the first of the set unless the type names another;
// a number past the set's last button means the first.
TEST(MessageBox, WithoutAHandlerAnswersTheDefaultButtonOfEachSet) {
    // With no handler the default-answer path runs; the handler returned here goes back at the
    // end.
    auto old = kv::SetMessageBoxHandler(nullptr);
    // For MB_YESNO | MB_DEFBUTTON3, the set has two buttons, so the third is past the last and
    // IDYES, the first, is the answer.
    const std::pair<unsigned, int> cases[] = {
        {MB_OK, IDOK},
        {MB_OKCANCEL, IDOK},
        {MB_YESNO | MB_ICONQUESTION, IDYES},
        {MB_YESNOCANCEL, IDYES},
        {MB_RETRYCANCEL | MB_ICONSTOP, IDRETRY},
        {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
        {MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2, IDNO},
        {MB_YESNOCANCEL | MB_DEFBUTTON2, IDNO},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
        {MB_RETRYCANCEL | MB_DEFBUTTON2, IDCANCEL},
        {MB_OK | MB_DEFBUTTON2, IDOK},
        {MB_YESNO | MB_DEFBUTTON3, IDYES},
    };
    // On failure the type is printed in hex to show which case broke.
    for (const auto& [type, answer] : cases) EXPECT_EQ(AfxMessageBox(L"x", type), answer) << std::hex << type;
    MessageBeep(MB_ICONEXCLAMATION);  // no beeper installed: nothing happens
    kv::SetMessageBoxHandler(std::move(old));
}

TEST(MessageBox, AHandlerSeesTextAndTypeAndItsAnswerIsReturned) {
    std::vector<Box> seen;
    ScopedBoxHandler scope([&](const std::wstring& text, unsigned type) {
        seen.push_back({text, type});
        return IDNO;
    });
    EXPECT_EQ(AfxMessageBox(L"Save changes to a.dat?", MB_YESNOCANCEL), IDNO);
    // With no type given, the handler sees MB_OK.
    EXPECT_EQ(AfxMessageBox(L"Decompression Error!!!"), IDNO);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].text, L"Save changes to a.dat?");
    EXPECT_EQ(seen[0].type, static_cast<unsigned>(MB_YESNOCANCEL));
    EXPECT_EQ(seen[1].text, L"Decompression Error!!!");
    EXPECT_EQ(seen[1].type, static_cast<unsigned>(MB_OK));
}

TEST(MessageBox, ReplacingAHandlerHandsBackThePreviousOne) {
    int first = 0, second = 0;
    auto original = kv::SetMessageBoxHandler([&](const std::wstring&, unsigned) { return ++first, IDOK; });
    // This call hands back the first lambda.
    auto previous = kv::SetMessageBoxHandler([&](const std::wstring&, unsigned) { return ++second, IDCANCEL; });
    EXPECT_EQ(AfxMessageBox(L"a"), IDCANCEL);
    ASSERT_TRUE(previous);
    // With the first lambda back in place, the next box is answered IDOK, and each lambda has run
    // once.
    kv::SetMessageBoxHandler(std::move(previous));
    EXPECT_EQ(AfxMessageBox(L"b"), IDOK);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
    // This restores whatever handler was there before the test.
    kv::SetMessageBoxHandler(std::move(original));
}

// With no icon named, OK and Retry sets get the exclamation icon and Yes/No sets get the question
// icon.
TEST(MessageBox, IconFollowsTheButtonsUnlessOneIsNamed) {
    EXPECT_EQ(kv::EffectiveIcon(MB_OK), static_cast<unsigned>(MB_ICONEXCLAMATION));
    EXPECT_EQ(kv::EffectiveIcon(MB_OKCANCEL), static_cast<unsigned>(MB_ICONEXCLAMATION));
    EXPECT_EQ(kv::EffectiveIcon(MB_RETRYCANCEL), static_cast<unsigned>(MB_ICONEXCLAMATION));
    EXPECT_EQ(kv::EffectiveIcon(MB_YESNO), static_cast<unsigned>(MB_ICONQUESTION));
    EXPECT_EQ(kv::EffectiveIcon(MB_YESNOCANCEL), static_cast<unsigned>(MB_ICONQUESTION));
    EXPECT_EQ(kv::EffectiveIcon(MB_OK | MB_ICONINFORMATION), static_cast<unsigned>(MB_ICONINFORMATION));
    EXPECT_EQ(kv::EffectiveIcon(MB_YESNO | MB_ICONSTOP), static_cast<unsigned>(MB_ICONSTOP));
}

TEST(MessageBox, RecorderKeepsBoxesAndBeepsAndAnswersFromItsScript) {
    kvtest::MessageRecorder rec;
    rec.Answer(IDNO);
    MessageBeep(MB_ICONEXCLAMATION);
    EXPECT_EQ(AfxMessageBox(L"first?", MB_YESNO), IDNO);
    EXPECT_EQ(AfxMessageBox(L"second?", MB_YESNO), IDYES);  // script ran out: the default button
    // With the script empty, MB_DEFBUTTON2 makes IDNO the answer.
    EXPECT_EQ(AfxMessageBox(L"third?", MB_YESNO | MB_DEFBUTTON2), IDNO);
    EXPECT_EQ(rec.texts(), (std::vector<std::wstring>{L"first?", L"second?", L"third?"}));
    EXPECT_EQ(rec.beeps(), (std::vector<unsigned>{MB_ICONEXCLAMATION}));
}
