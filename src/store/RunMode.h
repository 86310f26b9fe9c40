#pragma once
// How this program shares its data folder: the one instance (SINGLE), several instances at once
// (MULTI), or the program folder as the data folder (PORTABLE).
namespace qv {

enum class RunMode { Single = 0, Multi = 1, Portable = 2 };

} // namespace qv
