#include "explorers/explorerslog.h"

Q_LOGGING_CATEGORY(lcExplorers, "glim.explorers")
Q_LOGGING_CATEGORY(lcExplorersIpc, "glim.explorers.ipc")
Q_LOGGING_CATEGORY(lcDopus, "glim.dopus")
Q_LOGGING_CATEGORY(lcKb, "glim.kb")
