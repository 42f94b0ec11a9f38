#pragma once

class QDateEdit;

namespace dlv {

// The one format of every date field of the program: YYYY-MM-DD, as the
// export's day folders and the command line write dates. A whole date can be
// typed in it (or pasted) as well as picked from the calendar.
inline constexpr const char *kDateFieldFormat = "yyyy-MM-dd";

// Gives p the date field format and a calendar to pick from. Main thread.
void SetupDateField(QDateEdit *p);

} // namespace dlv
