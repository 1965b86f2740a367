#pragma once

// Edits whose fields are kept in bytes: typing stops at the field's size in
// UTF-8 and a cut never splits a character, so nothing is lost at save.

#include <QLineEdit>
#include <QObject>

class CByteLimit : public QObject {
public:
    CByteLimit(QLineEdit* edit, int bytes) : QObject(edit), m_nBytes(bytes)
    {
        edit->setMaxLength(bytes);
        connect(edit, &QLineEdit::textEdited, this, [edit, this](const QString& text) {
            QString cut = text;
            while (cut.toUtf8().size() > m_nBytes)
                cut.chop(1);
            if (cut != text)
                edit->setText(cut);
        });
    }

private:
    int m_nBytes;
};
