#include "convserver/server/ServerEntry.h"

#include <exception>
#include <string>

#include "convserver/common/ServerCommandLine.h"
#include "convserver/printjob/CPrintNotifyListener.h"
#include "convserver/resource/ServerResources.h"
#include "convserver/server/CConvServerModule.h"
#include "convserver/server/EventLog.h"
#include "convserver/server/ServerRegistration.h"
#include "convserver/threads/ErrorText.h"
#include "platform/com/ServiceHost.h"
#include "platform/com/TypeLibrary.h"

namespace tamo::convserver {

namespace {

// The process's exit code when COM cannot start on the main thread.
constexpr int kInitFailedExit = -1;

// A printer that cannot be installed is logged and the server serves anyway:
// only the conversions that print need it, and they report it themselves.
void EnsureVirtualPrinter(IVirtualPrinterSetup& printer)
{
    try {
        if (!printer.IsInstalled())
            printer.Install();
    } catch (const std::exception& error) {
        ReportServerEvent(L"Virtual printer installation failed: " + AnsiText(error.what()),
                          kEventGeneralFailure, EventType::Error);
    }
}

ServerIdentity Identity(const CConvServerModule& module)
{
    return {com::ModulePath(module.Instance()), module.ServiceName(),
            module.LoadText(IDS_SERVICE_DISPLAY_NAME), module.LoadText(IDS_SERVICE_DESCRIPTION)};
}

int Serve(CConvServerModule& module, IConverterFactory& converters)
{
    std::wstring serviceName;
    const LSTATUS status = ReadAppIdServiceName(serviceName);
    if (status != ERROR_SUCCESS)
        return static_cast<int>(status);
    if (serviceName.empty())
        return static_cast<int>(module.Run(ServeMode::LocalServer, converters));

    const DWORD error = com::ServiceHost::Run(
        module.ServiceName(), [&module, &converters] { return module.Run(ServeMode::Service, converters); },
        [](const std::wstring& text) { ReportServerEvent(text, kEventPlain, EventType::Information); });
    return static_cast<int>(error);
}

}  // namespace

int RunConvServer(HINSTANCE instance, const wchar_t* commandLine, ServerParts parts)
{
    CConvServerModule module(instance);
    WindowsEventLog eventLog(module.ServiceName());
    SetEventSink(&eventLog);

    EnsureVirtualPrinter(parts.printer);
    // The print-job pipe and its reader live from here until the process ends.
    CPrintNotifyListener::Instance();

    int exitCode = kInitFailedExit;
    if (!module.InitFailed()) {
        switch (ParseServerCommand(commandLine ? commandLine : L"")) {
            case ServerCommand::UnregServer:
                try {
                    parts.printer.Uninstall();
                } catch (const std::exception&) {
                    // The class is unregistered even when the printer stays.
                }
                exitCode = static_cast<int>(UnregisterServer(Identity(module)));
                break;
            case ServerCommand::RegServer:
                exitCode = static_cast<int>(RegisterServer(Identity(module), RegistrationKind::LocalServer));
                break;
            case ServerCommand::Service:
                exitCode = static_cast<int>(RegisterServer(Identity(module), RegistrationKind::Service));
                break;
            case ServerCommand::Run:
                exitCode = Serve(module, parts.converters);
                break;
        }
    }
    SetEventSink(nullptr);
    return exitCode;
}

}  // namespace tamo::convserver
