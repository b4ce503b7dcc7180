/*
 * Shows a modal box with a list of paper sizes and passes the chosen one to a callback. show()
 * returns at once; the answer arrives later through the modal callback, and the window is deleted
 * when dismissed.
 */
#include "ChartPaperChooser.h"

namespace ChartPaperChooser
{
    namespace
    {
        // The order matters: show() preselects index 1 for letter and 0 for A4, and maps the
        // picked index back through this array.
        constexpr ChartPaper::Size sizes[] = { ChartPaper::Size::a4, ChartPaper::Size::letter };
    }

    void show (ChartPaper::Size initial, std::function<void (ChartPaper::Size)> onChosen)
    {
        auto* window = new juce::AlertWindow (title, "The paper to lay the chart out on:", juce::MessageBoxIconType::NoIcon);
        juce::StringArray names;

        for (const auto size : sizes)
            names.add (ChartPaper::nameOf (size));

        window->addComboBox ("paper", names);
        auto* box = window->getComboBoxComponent ("paper");
        box->setSelectedItemIndex (initial == ChartPaper::Size::letter ? 1 : 0, juce::dontSendNotification);

        window->addButton ("Choose file...", 1, juce::KeyPress (juce::KeyPress::returnKey));
        window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

        // The modal manager calls back before it deletes the window.
        juce::Component::SafePointer<juce::ComboBox> safeBox (box);
        window->enterModalState (true, juce::ModalCallbackFunction::create ([safeBox, onChosen = std::move (onChosen)] (int result)
        {
            // With nothing selected the index is -1, which the limit turns into 0, A4.
            if (result == 1 && safeBox != nullptr && onChosen != nullptr)
                onChosen (sizes[juce::jlimit (0, 1, safeBox->getSelectedItemIndex())]);
        }), true);
    }
}
