// The operations refuse in ferrow-admin's words, naming its options ("--at 21:00 is later than
// now"); a page speaks of the fields of its forms instead ("The clock-out time 21:00 is later
// than now"). One table says which field each option is on the console's forms.
#pragma once

#include <string>
#include <string_view>

namespace ferrow::admin::web {

// The message with every option named as the form's field, each line beginning with a capital.
std::string InFormWords(std::string_view message);

}  // namespace ferrow::admin::web
