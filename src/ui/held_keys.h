#pragma once
// A key held down since before a box opened (the user still on Return, or a key a remote or
// automation tool pressed and never released) reaches the box only as repeats, and Qt's buttons
// take a repeated Return or Escape like a press: the box would end before it was seen, and a
// question would be answered for the user. Every box of the program runs through this: a key
// repeats in a window only when it was pressed in that window. Any other key (held since before
// the box opened, or pressed in another window, as Return on Save repeats into the question
// whether to replace the file) is held back until pressed again. A key pressed in a box and still
// held once the box has gone is held back the same way in the window under it.

class QDialog;

namespace tv {

// QDialog::exec, with the repeats of held keys kept from the dialog and the windows it opens, and
// those of keys pressed in it and still held once it has ended from every window. A box over no
// window on screen (raised while the main window reads its settings) stands in the
// middle of the screen.
int ExecWithoutHeldKeys(QDialog& dialog);

}  // namespace tv
