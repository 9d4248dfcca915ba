/*
 * Derives the run mode from the number of arguments first and from their text only when there is
 * exactly one.
 */
#include "param/runmode.h"

#include "param/texts.h"

StartupArguments parseStartupArguments(const QStringList &arguments)
{
    StartupArguments result;
    if (arguments.size() >= 2) {
        result.runMode = kChildMode;
        result.controllerAddress = arguments.at(0);
        bool isNumber = false;
        const int port = arguments.at(1).toInt(&isNumber, 10);
        // Text such as "80x" gives 0, distinct from the -1 of a port not given; the range is not
        // checked.
        result.controllerPort = isNumber ? port : 0;
        if (arguments.size() >= 3)
            result.mainScript = arguments.at(2);
    } else if (arguments.size() == 1) {
        result.controllerAddress = arguments.at(0);
        if (arguments.at(0) == QLatin1String(apptexts::kContainerArgument))
            result.runMode = kContainerMode;
    }
    return result;
}
