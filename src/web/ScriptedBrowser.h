#pragma once
// What the login and bid flows need of an embedded browser, without the browser itself: the
// core (engines, flows) drives this interface, and the WebEngine session implements it. Tests
// of the core may put a scripted page behind it.
//
// Every operation that starts a navigation returns at once; the waits let window events run
// and never spin. Element handles stay valid until the next navigation.
#include "web/VisibleText.h"

#include <QString>
#include <QtGlobal>
#include <vector>

namespace qv {

// A handle to an element (or form) of the document a browser shows. A null handle is "none".
struct ElementRef {
    quint64 generation = 0;
    int id = -1;
    bool IsNull() const { return id < 0; }
    explicit operator bool() const { return id >= 0; }
};

// One step of a page script (ScriptedBrowser::RunSteps): a finder, or an operation on an
// element found before.
struct PageStep {
    enum class Kind {
        ByName, ById, InputByValue, ImageBySrc, FormByAction, SetValue, SetChecked, Click
    };
    Kind kind = Kind::ByName;
    // The name, the id, the value or address pattern, the text of the action address, or the
    // value set.
    QString text;
    int index = 0;        // ByName: which element of that name
    ElementRef target;    // operations: the element
    bool checked = false; // SetChecked

    static PageStep ByName(const QString& name, int index = 0) {
        return {Kind::ByName, name, index, {}, false};
    }
    static PageStep ById(const QString& id) { return {Kind::ById, id, 0, {}, false}; }
    static PageStep InputByValue(const QString& pattern) {
        return {Kind::InputByValue, pattern, 0, {}, false};
    }
    static PageStep ImageBySrc(const QString& pattern) {
        return {Kind::ImageBySrc, pattern, 0, {}, false};
    }
    static PageStep FormByAction(const QString& text) {
        return {Kind::FormByAction, text, 0, {}, false};
    }
    static PageStep SetValue(const ElementRef& e, const QString& value) {
        return {Kind::SetValue, value, 0, e, false};
    }
    static PageStep SetChecked(const ElementRef& e, bool checked) {
        return {Kind::SetChecked, {}, 0, e, checked};
    }
    static PageStep Click(const ElementRef& e) { return {Kind::Click, {}, 0, e, false}; }
};

// What one step gave: the element a finder found (null: none), whether an operation was done.
struct PageStepResult {
    ElementRef element;
    bool done = false;
};

// A page's HTML and, when asked for, the text it shows, read at once.
struct PageRead {
    QString html;
    QString text;
};

class ScriptedBrowser {
public:
    virtual ~ScriptedBrowser() = default;

    // Navigation. NavigateWithReferer and NavigateFresh never take the page from the cache;
    // only the first sends the maker's address as "Referer".
    virtual void ShowPage(const QString& address) = 0;
    virtual void NavigateWithReferer(const QString& address) = 0;
    virtual void NavigateFresh(const QString& address) = 0;
    virtual void NavigatePlain(const QString& address) = 0;
    virtual void StopLoading() = 0;
    virtual void ReloadPage() = 0;

    virtual QString CurrentUrl() const = 0;
    virtual bool IsBusy() const = 0;

    // Inner HTML of the document body once the current navigation has ended (or at the
    // deadline); "" when there is no document.
    virtual QString WaitForPage(int timeoutMs) = 0;
    virtual void WaitForLocationChange(const QString& address, int timeoutMs) = 0;
    // The text the document shows (what a reader sees: no comments, scripts, attributes or
    // hidden elements), as it stands; "" when there is no document. A browser gives its
    // rendered text; this default reads it from the HTML.
    virtual QString VisibleText() { return VisibleTextOf(WaitForPage(0)); }
    // The page as WaitForPage(0) gives it and, with `withText`, its VisibleText, read together.
    // This default reads them one after the other; a browser may ask its page once.
    virtual PageRead ReadPage(bool withText) {
        PageRead r;
        r.html = WaitForPage(0);
        if (withText) r.text = VisibleText();
        return r;
    }
    // Waits as WaitForPage does without bringing the HTML back; true when a document is there.
    virtual bool WaitUntilLoaded(int timeoutMs) { return !WaitForPage(timeoutMs).isNull(); }

    // A mark taken before a click or submit; WaitForNewPage then waits until a page load that
    // began after the mark has ended, and says whether one did within the time-out. Unlike
    // WaitForPage it never mistakes the page still shown for the answer.
    virtual quint64 NavigationMark() const = 0;
    virtual bool WaitForNewPage(quint64 mark, int timeoutMs) = 0;
    // The HTTP status of the last page load when it was an error (400 and above), else 0.
    virtual int LastHttpError() const = 0;
    // True when the last page load ended without an answer from the server (no connection,
    // a refused proxy, a broken answer): what shows then is the engine's error page. A page
    // whose text was too large to read back counts as failed as well.
    virtual bool LastLoadFailed() const { return false; }
    // Lets events run for at most timeoutMs, returning early when a page load ends or the
    // address changes (the poll step of the flows' waits).
    virtual void WaitForActivity(int timeoutMs) = 0;

    // Finders (none: a null handle).
    virtual ElementRef FindByName(const QString& name, int index = 0) = 0;
    virtual ElementRef FindById(const QString& id) = 0;
    virtual ElementRef FindInputByValue(const QString& pattern) = 0;
    virtual ElementRef FindImageBySrc(const QString& pattern) = 0;
    virtual int FormCount() = 0;
    virtual ElementRef FormAt(int index) = 0;
    // The first form of the document whose action address contains `text` (none: a null
    // handle). This default goes through the forms one by one; a browser may ask its page once.
    virtual ElementRef FindFormByAction(const QString& text) {
        const int n = FormCount();
        for (int i = 0; i < n; ++i) {
            const ElementRef form = FormAt(i);
            if (FormAction(form).contains(text)) return form;
        }
        return {};
    }

    // Runs the steps in order, as the finders and operations below would one by one, and gives
    // one result per step. This default calls them one by one; a browser may run them all in
    // one ask of its page.
    virtual std::vector<PageStepResult> RunSteps(const std::vector<PageStep>& steps) {
        std::vector<PageStepResult> out;
        out.reserve(steps.size());
        for (const PageStep& st : steps) {
            PageStepResult r;
            switch (st.kind) {
            case PageStep::Kind::ByName: r.element = FindByName(st.text, st.index); break;
            case PageStep::Kind::ById: r.element = FindById(st.text); break;
            case PageStep::Kind::InputByValue: r.element = FindInputByValue(st.text); break;
            case PageStep::Kind::ImageBySrc: r.element = FindImageBySrc(st.text); break;
            case PageStep::Kind::FormByAction: r.element = FindFormByAction(st.text); break;
            case PageStep::Kind::SetValue: r.done = SetValue(st.target, st.text); break;
            case PageStep::Kind::SetChecked: r.done = SetChecked(st.target, st.checked); break;
            case PageStep::Kind::Click: r.done = ClickElement(st.target); break;
            }
            if (r.element) r.done = true;
            out.push_back(r);
        }
        return out;
    }

    // Element operations; false when the handle is null or no longer valid. Values travel to
    // the page as data.
    virtual bool SetValue(const ElementRef& element, const QString& text) = 0;
    virtual bool SetChecked(const ElementRef& element, bool checked) = 0;
    virtual bool ClickElement(const ElementRef& element) = 0;
    virtual bool SubmitForm(const ElementRef& form) = 0;
    virtual QString FormAction(const ElementRef& form) = 0;
};

// A browser on which no page ever loads: every navigation is ignored, every wait ends at
// once with nothing, every finder gives a null handle and every operation fails. The
// browser of a window without a web pane; a base for recording browsers in tests.
class NoPageBrowser : public ScriptedBrowser {
public:
    void ShowPage(const QString&) override {}
    void NavigateWithReferer(const QString&) override {}
    void NavigateFresh(const QString&) override {}
    void NavigatePlain(const QString&) override {}
    void StopLoading() override {}
    void ReloadPage() override {}
    QString CurrentUrl() const override { return {}; }
    bool IsBusy() const override { return false; }
    QString WaitForPage(int) override { return {}; }
    void WaitForLocationChange(const QString&, int) override {}
    quint64 NavigationMark() const override { return 0; }
    bool WaitForNewPage(quint64, int) override { return false; }
    int LastHttpError() const override { return 0; }
    void WaitForActivity(int) override {}
    ElementRef FindByName(const QString&, int) override { return {}; }
    ElementRef FindById(const QString&) override { return {}; }
    ElementRef FindInputByValue(const QString&) override { return {}; }
    ElementRef FindImageBySrc(const QString&) override { return {}; }
    int FormCount() override { return 0; }
    ElementRef FormAt(int) override { return {}; }
    bool SetValue(const ElementRef&, const QString&) override { return false; }
    bool SetChecked(const ElementRef&, bool) override { return false; }
    bool ClickElement(const ElementRef&) override { return false; }
    bool SubmitForm(const ElementRef&) override { return false; }
    QString FormAction(const ElementRef&) override { return {}; }
};

} // namespace qv
