#pragma once

// One parse rule of a text device, for the rule list: the fields of its
// rule type, worked on as a copy that the list takes back after OK. Only the
// event actions (type 7) are edited in place, and only when the user
// confirms the event-action editor. Enter and Escape keep the framework's
// meaning: they close the dialog without the OK step.

#include "ParseRules.h"
#include "TextPopup.h"

#include <functional>

class CParseRuleEditDlg : public CTextPopup {
    Q_OBJECT
public:
    static constexpr const char* kMsgNotHex =
        "In the Hexa form a keyword is hexadecimal bytes separated by blanks, for example \"0D 0A\".";

    // Runs the event-action editor on a working record; IDOK when confirmed.
    using EventEditor = std::function<int(QWidget* parent, POSEVENTINFO& working)>;

    explicit CParseRuleEditDlg(QWidget* parent = nullptr);

    // The rule's fields (the event pointer is the row's own record).
    void SetRule(int type, const tagPARSERULE& rule);
    tagPARSERULE GetRule() const { return m_rule; }

    // The editor the event button opens: the event-action dialog in its
    // text-rule mode, unless a test puts another in its place (empty: the
    // dialog again).
    static void SetEventEditor(EventEditor editor);
    static const EventEditor& GetEventEditor();

    win::BOOL OnInitDialog() override;
    void CreateControls() override;
    win::BOOL OnCommand(int id, int code) override;
    void OnOK() override;

    // Copies a record with all its sub-records (target's extra ones dropped).
    static void CopyEvent(POSEVENTINFO& target, const POSEVENTINFO& source) { target = source; }

private:
    void ShowFieldsOfType();
    void LoadValues();
    void FillComparisons(int entries);
    void ApplyComparison(bool reset);
    void OnPositionChanged();
    void OnEventActions();
    bool CheckHexField(int id, int form);
    int SelectedIndex(int id) const;
    std::string Text(int id) const;

    int m_nType = 1;
    tagPARSERULE m_rule;
};
