/*
 * Keeps the main window's keyboard shortcuts in one constant table and turns it into a system
 * accelerator table, which can be handed to the core together with the window. A pressed key comes
 * back as a command id, and AnswerAccelerator maps that id to a command, to a silent answer or to
 * a refusal. The ids in the table and in that switch must therefore be changed together.
 */
#include "accelerators.h"

#include <iterator>

namespace {

// FVIRTKEY is in all three, so keys are virtual-key codes; for letters and digits these equal the
// uppercase ASCII characters.
constexpr BYTE Ctrl = FVIRTKEY | FCONTROL, Alt = FVIRTKEY | FALT, Plain = FVIRTKEY;
// The function keys' codes follow each other from F1.
constexpr WORD F4 = VK_F1 + 3, F8 = VK_F1 + 7, F9 = VK_F1 + 8;

constexpr AcceleratorEntry kEntries[] = {
    {5632, Ctrl, '1'},     {5633, Ctrl, '2'},      {5634, Ctrl, 'A'},    {5635, Ctrl, 'C'},
    {5636, Ctrl, 'E'},     {5637, Ctrl, 'F'},      {5638, Ctrl, 'H'},    {5639, Ctrl, 'I'},
    {5640, Ctrl, 'K'},     {5641, Ctrl, 'N'},      {5642, Ctrl, 'O'},    {5643, Ctrl, 'P'},
    {5644, Ctrl, 'S'},     {5645, Ctrl, 'V'},      {5646, Ctrl, VK_END}, {5647, Plain, VK_F1},
    {5648, Ctrl, VK_F1},   {5649, Plain, VK_F2},   {5650, Ctrl, VK_F2},  {5651, Alt, F4},
    {5652, Plain, VK_F5},  {5653, Plain, F8},      {5654, Plain, F9},    {5655, Ctrl, VK_HOME},
    {5656, Ctrl, VK_NEXT}, {5657, Ctrl, VK_PRIOR}, {5658, Ctrl, 'X'},    {5659, Ctrl, 'Y'},
    {5660, Ctrl, 'Z'},
};

} // namespace

std::span<const AcceleratorEntry> AcceleratorEntries() {
    return kEntries;
}

HACCEL CreateWindowAccelerators() {
    ACCEL table[std::size(kEntries)];
    // ACCEL has its members in another order than AcceleratorEntry: flags, key, then id.
    for (std::size_t k = 0; k < std::size(kEntries); ++k)
        table[k] = ACCEL{kEntries[k].flags, kEntries[k].key, kEntries[k].id};
    return CreateAcceleratorTableW(table, static_cast<int>(std::size(table)));
}

HRESULT HandAcceleratorsToCore(_XMLVrnApplication* application, HWND window, HACCEL table) {
    if (!application) return E_POINTER;
    return application->SetHostWindow(window, table);
}

AcceleratorAnswer AnswerAccelerator(int id) {
    // Marks the id as answered and names the command to run; the command itself is not run here.
    auto run = [](Command c) { return AcceleratorAnswer{true, c}; };
    switch (id) {
    case 5632:
        return run(Command::ViewZoom100);
    case 5633:
        return run(Command::ViewZoom200);
    case 5635:
        return run(Command::EditCopyCmd);
    case 5642:
        return run(Command::FileOpenCmd);
    case 5643:
        return run(Command::FilePrintCmd);
    case 5644:
        return run(Command::FileSaveCmd);
    case 5645:
        return run(Command::EditPasteCmd);
    case 5647:
    case 5648:
        return run(Command::HelpContents);
    case 5651:
        return run(Command::FileExitCmd);
    case 5658:
        return run(Command::EditCutCmd);
    case 5659:
        return run(Command::EditRedoCmd);
    case 5660:
        return run(Command::EditUndoCmd);
    // Answered without an effect: new (Ctrl+N), reload (F5), and the caret keys that the
    // window swallows so that they do not scroll it behind the form view's back.
    case 5641:
    case 5652:
    case 5646:
    case 5655:
    case 5656:
    case 5657:
        // Answered without a command: the caller must not pass the key on, yet has nothing to run.
        return AcceleratorAnswer{true, std::nullopt};
    // Table entries without a case, such as 5634 (Ctrl+A) or 5653 (F8), end here unanswered, as do
    // unknown ids.
    default:
        return AcceleratorAnswer{};
    }
}
