#pragma once

// The texts that Qt draws itself (the text box's context menu, its scroll
// bars' menu) in French, as the rest of the windows, whatever the desktop's
// language. Call once the application object exists.
void useFrenchQtTexts();
