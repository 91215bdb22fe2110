#include "platform/document.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <filesystem>
#include <new>
#include <system_error>
#include <utility>

#include "platform/exceptions.h"
#include "platform/file.h"
#include "platform/lock_wait.h"
#include "platform/message.h"
#include "platform/text.h"
#include "platform/wait_cursor.h"

namespace {
CDocument::SaveAsPrompt& Prompt() {
    static CDocument::SaveAsPrompt p;
    return p;
}
std::function<void(const std::wstring&)>& RecentFileHook() {
    static std::function<void(const std::wstring&)> h;
    return h;
}
}  // namespace

namespace kv {

void ReportSerializeFailure(std::exception_ptr failure, bool loading) {
    try {
        std::rethrow_exception(failure);
    } catch (const CUserException&) {
        // The thrower has shown its message.
    } catch (const CArchiveException&) {
        AfxMessageBox(loading ? L"Unexpected file format." : L"Failed to save document.", MB_OK | MB_ICONEXCLAMATION);
    } catch (const CMemoryException&) {
        AfxMessageBox(loading ? L"Failed to open document." : L"Failed to save document.", MB_OK | MB_ICONEXCLAMATION);
    } catch (const std::bad_alloc&) {
        AfxMessageBox(loading ? L"Failed to open document." : L"Failed to save document.", MB_OK | MB_ICONEXCLAMATION);
    } catch (...) {
        AfxMessageBox(loading ? L"Failed to open document." : L"Failed to save document.", MB_OK | MB_ICONEXCLAMATION);
    }
}

}  // namespace kv

CView::~CView() {
    if (m_pDocument) m_pDocument->RemoveView(this);
}

CDocument::~CDocument() {
    for (CView* v : m_views) v->m_pDocument = nullptr;
}

void CDocument::SetTitle(const std::wstring& title) {
    m_strTitle = title;
    for (CView* v : m_views) v->OnTitleChanged();
}

void CDocument::SetPathName(const std::wstring& path) {
    m_strPathName = path;
    SetTitle(kv::WideFromPath(kv::PathFromWide(path).filename()));
}

void CDocument::AddView(CView* view) {
    if (std::find(m_views.begin(), m_views.end(), view) == m_views.end()) m_views.push_back(view);
    view->m_pDocument = this;
}

void CDocument::RemoveView(CView* view) {
    m_views.erase(std::remove(m_views.begin(), m_views.end(), view), m_views.end());
    if (view->m_pDocument == this) view->m_pDocument = nullptr;
}

void CDocument::UpdateAllViews(CView* sender, std::intptr_t hint, std::intptr_t code) {
    // A view may close while it updates, itself or another one, so walk a
    // copy and pass over any view that has left the document meanwhile.
    std::vector<CView*> views = m_views;
    for (CView* v : views)
        if (v != sender && std::find(m_views.begin(), m_views.end(), v) != m_views.end()) v->OnUpdate(sender, hint, code);
}

bool CDocument::OnNewDocument() {
    m_strPathName.clear();
    SetModifiedFlag(false);
    return true;
}

bool CDocument::OnOpenDocument(const std::wstring& path) {
    kv::CFile file;
    if (!file.OpenForRead(path)) {
        AfxMessageBox(L"Cannot open " + path + L".", MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    CWaitCursor wait;
    try {
        CArchive ar(file);
        Serialize(ar);
    } catch (...) {
        kv::ReportSerializeFailure(std::current_exception(), true);
        return false;
    }
    m_strDiskPath = path;
    m_diskIdentity = file.GetIdentity();
    m_diskDigest = {};
    m_bBytesAsOnDisk = true;
    SetModifiedFlag(false);
    return true;
}

namespace {

std::wstring Reason(int error) {
    return error != 0 ? L" (" + kv::Utf8ToWide(std::strerror(error)) + L")" : std::wstring();
}

// Paragraphs of a message, either of them possibly empty.
std::wstring Paragraphs(const std::wstring& first, const std::wstring& second) {
    if (first.empty() || second.empty()) return first + second;
    return first + L"\n\n" + second;
}

// The files this program made beside the archive that are still there: a
// save never leaves one behind without saying so.
std::wstring LeftoverText(const kv::CSafeSaveFile& file) {
    std::wstring text;
    for (const auto& left : file.GetLeftovers())
        text = Paragraphs(text, L"The copy " + left.path + L" that this program made beside the file could not be removed" +
                                    Reason(left.error) + L"; it can be deleted.");
    return text;
}

// What a failed save tells the user: the step that failed, the system's
// reason when there is one, and what became of the file on disk.
std::wstring SaveFailureText(const kv::CSafeSaveFile& file, const std::wstring& path) {
    using Failure = kv::CSafeSaveFile::Failure;
    const std::wstring reason = Reason(file.GetErrorCode());
    std::wstring what;
    switch (file.GetFailure()) {
    case Failure::CannotCreate: what = L"Cannot create a file beside " + path + reason + L"."; break;
    case Failure::CannotOpen: what = L"Cannot open " + path + L" for writing" + reason + L"."; break;
    case Failure::NoRoom: what = L"There is not enough room on the disk for " + path + reason + L"."; break;
    case Failure::Flush: what = L"The new contents of " + path + L" could not be flushed to the disk" + reason + L"."; break;
    case Failure::Replace: what = L"The new file could not take the place of " + path + reason + L"."; break;
    case Failure::Busy:
        what = L"Another program kept a lock on " + path + L" for more than " +
               std::to_wstring(kv::kLockPatience.count()) + L" seconds.";
        break;
    case Failure::SizeLimit:
        what = path + L" would be " + std::to_wstring(file.GetRefusedLength()) +
               L" bytes long, more than the file size limit of " + std::to_wstring(file.GetSizeLimit()) +
               L" bytes that this program runs under (ulimit -f).";
        break;
    case Failure::CannotKeepCopy:
        what = L"No copy of " + path + L" could be kept while it is written in place" + reason + L".";
        break;
    case Failure::Changed:
        return L"Failed to save document.\n\nAnother program changed " + path +
               L" while this document was being saved. The file on disk was left as that program wrote it.";
    default: what = L"An error occurred while writing " + path + reason + L"."; break;
    }
    if (file.Restored())
        return L"Failed to save document.\n\n" + what +
               L" The file on disk was changed part-way and then put back: it holds what it held before this save.";
    if (file.TargetTouched() && !file.KeptCopy().empty())
        return L"Failed to save document.\n\n" + what + L" The file on disk may be incomplete; its contents before this save are kept in " +
               file.KeptCopy() + L". Save the document under another name with Save As to keep your work.";
    if (file.TargetTouched())
        return L"Failed to save document.\n\n" + what +
               L" The file on disk may be incomplete: save the document under another name with Save As to keep "
               L"your work.";
    return L"Failed to save document.\n\n" + what + L" The file on disk was not changed.";
}

}  // namespace

bool CDocument::OnSaveDocument(const std::wstring& path) {
    kv::CSafeSaveFile file;
    bool written = file.Open(path, m_saveExpected ? &*m_saveExpected : nullptr);
    if (!written && file.AccessDenied()) {
        AfxMessageBox(L"Access to " + path + L" was denied.", MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    bool reported = false;
    if (written) {
        CWaitCursor wait;
        try {
            CArchive ar(file);
            Serialize(ar);
        } catch (const CFileException&) {
            written = false;
        } catch (...) {
            kv::ReportSerializeFailure(std::current_exception(), false);
            written = false;
            reported = true;
        }
        written = written && file.Commit();
    }
    if (!written) {
        // Undone first, so that the message can say what became of the file.
        file.Abandon();
        // Replaced or rewritten by another program while this document was
        // written: DoSave asks, as it does for a change found before.
        if (file.GetFailure() == kv::CSafeSaveFile::Failure::Changed && m_bAskIfChangedWhileSaving) {
            m_bChangedWhileSaving = true;
            const std::wstring leftovers = LeftoverText(file);
            if (!leftovers.empty()) AfxMessageBox(leftovers, MB_OK | MB_ICONEXCLAMATION);
            return false;
        }
        // A file this document began to rewrite is its own now: a later save
        // over it does not ask whether someone else changed it.
        if (file.TargetTouched() && path == m_strDiskPath) {
            m_diskIdentity = kv::IdentityOf(path);
            m_diskDigest = {};
            m_bBytesAsOnDisk = false;
        }
        // A refusal that Serialize reported itself needs no second message
        // unless the file on disk was touched; nor does a wait that the user
        // stopped.
        const bool told = (reported && !file.TargetTouched()) ||
                          file.GetFailure() == kv::CSafeSaveFile::Failure::Cancelled;
        const std::wstring text = Paragraphs(told ? std::wstring() : SaveFailureText(file, path), LeftoverText(file));
        if (!text.empty()) AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    m_strDiskPath = path;
    m_diskIdentity = file.GetIdentity();
    m_diskDigest = {};
    m_bBytesAsOnDisk = true;
    SetModifiedFlag(false);
    // The bytes are on the disk under the name; only a folder that could not
    // be flushed leaves it unknown whether a crash keeps the name on them.
    std::wstring saved;
    if (const int error = file.GetFolderFlushError())
        saved = L"The document was saved to " + path + L", but its folder could not be flushed to the disk" +
                Reason(error) + L". Until the system writes the folder out, a crash or power failure may undo the save.";
    const std::wstring leftovers = LeftoverText(file);
    if (saved.empty() && !leftovers.empty()) saved = L"The document was saved to " + path + L".";
    if (!saved.empty()) AfxMessageBox(Paragraphs(saved, leftovers), MB_OK | MB_ICONEXCLAMATION);
    return true;
}

bool CDocument::SaveModified() {
    if (!IsModified()) return true;
    std::wstring name = m_strPathName.empty() ? m_strTitle : kv::WideFromPath(kv::PathFromWide(m_strPathName).filename());
    switch (AfxMessageBox(L"Save changes to " + name + L"?", MB_YESNOCANCEL)) {
    case IDCANCEL: return false;
    case IDYES: return DoFileSave();
    default: return true;
    }
}

bool CDocument::DoFileSave() {
    // A file that is read-only, that this user may not write, or that is no
    // longer there is saved under a name the user chooses.
    std::error_code ec;
    if (m_strPathName.empty() || kv::IsReadOnlyFile(m_strPathName) ||
        !std::filesystem::exists(kv::PathFromWide(m_strPathName), ec))
        return DoSave(std::wstring());
    return DoSave(m_strPathName);
}

bool CDocument::DoSave(const std::wstring& path) {
    std::wstring target = path;
    if (target.empty()) {
        if (!Prompt()) return false;
        target = Prompt()(*this);
        if (target.empty()) return false;
    }
    // The file the save is to replace: checked again just before it is.
    const kv::FileIdentity now = kv::IdentityOf(target);
    // Another program has renamed a file over this one, or rewritten it,
    // since this document read or wrote it: its bytes were never seen here.
    const bool own = target == m_strPathName && target == m_strDiskPath && m_diskIdentity.valid;
    bool statusOnly = false;
    if (own && now.valid && now != m_diskIdentity) {
        // A change of the file's status alone (a chmod, a new hard link, an
        // attribute) moves only its change time: the bytes tell whether it
        // is still the file this document read or wrote.
        const auto sameBytes = [&] {
            CWaitCursor wait;
            const kv::FileDigest known = m_bBytesAsOnDisk ? DigestOfBytes() : m_diskDigest;
            return known.valid && kv::DigestOf(target, now) == known;
        };
        statusOnly = !m_bStatusChangePassed && now.SameFile(m_diskIdentity) && now.size == m_diskIdentity.size &&
                     now.mtimeSec == m_diskIdentity.mtimeSec && now.mtimeNsec == m_diskIdentity.mtimeNsec &&
                     sameBytes();
        if (!statusOnly &&
            AfxMessageBox(target + L"\n\nThis file has been changed by another program since it was opened or last "
                                   L"saved here.\n\nDo you want to replace it with this document?",
                          MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2) != IDYES)
            return false;
    }
    m_saveExpected = now;
    m_bAskIfChangedWhileSaving = own;
    m_bChangedWhileSaving = false;
    const bool saved = OnSaveDocument(target);
    m_saveExpected.reset();
    m_bAskIfChangedWhileSaving = false;
    // Changed by another program while this document was written (another
    // copy of this program saving it too): asked as above, then saved anew.
    if (!saved) {
        if (!std::exchange(m_bChangedWhileSaving, false)) return false;
        const bool passed = std::exchange(m_bStatusChangePassed, m_bStatusChangePassed || statusOnly);
        const bool again = DoSave(target);
        m_bStatusChangePassed = passed;
        return again;
    }
    if (target != m_strPathName) SetPathName(target);
    // A file just saved is the most recent one, as one just opened is.
    if (RecentFileHook()) RecentFileHook()(target);
    return true;
}

void CDocument::BytesChanging() {
    if (!m_bBytesAsOnDisk) return;
    m_diskDigest = DigestOfBytes();
    m_bBytesAsOnDisk = false;
}

void CDocument::SetSaveAsPrompt(SaveAsPrompt prompt) { Prompt() = std::move(prompt); }

void CDocument::SetRecentFileHook(std::function<void(const std::wstring&)> hook) { RecentFileHook() = std::move(hook); }
