// The Add Printer page: the form, and adding the printer it names.
#include "web_add_printer.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app_context.h"

namespace {

// The labels and answers of PAPPL's own page, so that PAPPL's translations
// apply.
const char* Text(pappl_client_t* client, const char* pszText) { return papplClientGetLocString(client, pszText); }

// What the form asked for.
struct AddRequest {
  // ReadForm fills these with copies, so they outlive the form's option array. The chosen device
  // arrives as one value and is split into deviceUri and deviceId; for a network printer deviceUri
  // becomes the assembled socket URI. After a failed attempt ShowForm fills the form again from
  // here.
  std::string printerName, driverName, deviceUri, deviceId, hostname;
};

// Handed to ListDevice by address through papplDeviceList. It borrows the client and the request's
// string, so both must last until the listing ends.
struct DeviceChoice {
  pappl_client_t* client;
  const std::string* selected;  // the device the form had chosen
};

// One device of PAPPL's device list as a choice ("URI|device ID").
bool ListDevice(const char* pszInfo, const char* pszUri, const char* pszId, void* pChoice) {
  const DeviceChoice& choice = *static_cast<const DeviceChoice*>(pChoice);
  // A select element sends back a single string, so URI and device ID share one value and ReadForm
  // splits them at the first bar. A null ID leaves nothing after the bar. Only the URI is compared
  // with the earlier choice, because the request keeps it without the ID.
  papplClientHTMLPrintf(choice.client, "<option value=\"%s|%s\"%s>%s</option>", pszUri, pszId != nullptr ? pszId : "",
                        *choice.selected == pszUri ? " selected" : "", pszInfo);
  return false;  // list them all
}

// The socket URI of "host" or "host:port"; empty with status set when the
// port is bad or the host cannot be found.
std::string SocketUri(const std::string& text, const char*& pszStatus) {
  std::string host = text;
  int nPort = 0;
  const size_t nColon = host.rfind(':');
  // A colon starts a port only if no ']' follows it: "[::1]" has its last colon inside the
  // brackets and stays whole, while "[::1]:9101" splits into "[::1]" and 9101.
  if (nColon != std::string::npos && host.find(']', nColon) == std::string::npos) {
    const std::string port = host.substr(nColon + 1);
    char* pszEnd = nullptr;
    errno = 0;
    const long nValue = std::strtol(port.c_str(), &pszEnd, 10);
    // "printer:" fails as empty, "printer:91x" because strtol stops at the x, "printer:0" and
    // "printer:70000" by range. errno had to be cleared first, since strtol leaves it alone on
    // success.
    if (port.empty() || errno == ERANGE || *pszEnd != '\0' || nValue <= 0 || nValue > 65535) {
      pszStatus = "Bad port number.";
      return "";
    }
    nPort = static_cast<int>(nValue);
    host.erase(nColon);
  }
  // The lookup only tests that the name resolves. Its addresses are dropped and the URI keeps the
  // host as typed, so this 9100 does not end up in it.
  http_addrlist_t* pList = httpAddrGetList(host.c_str(), AF_UNSPEC, "9100");
  if (pList == nullptr) {
    pszStatus = "Unable to lookup address.";
    return "";
  }
  httpAddrFreeList(pList);
  char szUri[1024];
  // Port 0 makes httpAssembleURI leave the port out: "printer" yields a URI without one,
  // "printer:9101" a URI ending in ":9101/".
  httpAssembleURI(HTTP_URI_CODING_ALL, szUri, sizeof szUri, "socket", nullptr, host.c_str(), nPort, "/");
  return szUri;
}

// Reads the form; the status message of what is wrong, or nullptr.
const char* ReadForm(pappl_client_t* client, AddRequest& request) {
  cups_option_t* pForm = nullptr;
  const int nForm = papplClientGetForm(client, &pForm);
  const char* pszStatus = nullptr;
  if (nForm == 0) {
    pszStatus = "Invalid form data.";
  } else if (!papplClientIsValidForm(client, nForm, pForm)) {
    // The check looks for the session token that papplClientHTMLStartForm put into the form, so a
    // form written without that call would end up here.
    pszStatus = "Invalid form submission.";
  } else {
    const auto value = [&](const char* pszName) {
      const char* pszValue = cupsGetOption(pszName, nForm, pForm);
      return std::string(pszValue != nullptr ? pszValue : "");
    };
    request.printerName = value("printer_name");
    request.driverName = value("driver_name");
    request.deviceUri = value("device_uri");
    request.hostname = value("hostname");
    // The split comes before the test for "socket"; that choice carries no bar and passes through
    // whole.
    if (const size_t nBar = request.deviceUri.find('|'); nBar != std::string::npos) {
      request.deviceId = request.deviceUri.substr(nBar + 1);
      request.deviceUri.erase(nBar);
    }
    if (request.deviceUri == "socket") {
      request.deviceUri = request.hostname.empty() ? "" : SocketUri(request.hostname, pszStatus);
      if (request.hostname.empty()) pszStatus = "Please enter a hostname or IP address for the printer.";
    }
    // A message from the socket branch must stand: deviceUri is empty then, and the checks below
    // would report a device not selected instead.
    if (pszStatus == nullptr) {
      if (request.printerName.empty()) {
        pszStatus = "Please enter a printer name.";
      } else if (request.deviceUri.empty()) {
        pszStatus = "Please select a device.";
      } else if (request.driverName.empty()) {
        pszStatus = "Please select a driver.";
      }
    }
  }
  // Nothing points into the options any more: the request holds copies and the status is a string
  // literal.
  cupsFreeOptions(nForm, pForm);
  return pszStatus;
}

// Adds the printer; its path for the redirect, or empty with status set.
std::string AddPrinter(pappl_system_t* system, const AddRequest& request, std::string& status) {
  // ID 0 lets PAPPL choose the printer's number. An empty device ID is passed as null, meaning
  // none is known.
  pappl_printer_t* printer =
      papplPrinterCreate(system, 0, request.printerName.c_str(), request.driverName.c_str(),
                         request.deviceId.empty() ? nullptr : request.deviceId.c_str(), request.deviceUri.c_str());
  if (printer == nullptr) {
    // errno is read straight after the failed call, before another library call can change it.
    switch (errno) {
      case EEXIST:
        status = "A printer with that name already exists.";
        break;
      case EIO:
        status = "Unable to use that driver.";
        break;
      case EINVAL:
        status = "Printer names must start with a letter or underscore and cannot contain special characters.";
        break;
      default:
        status = std::strerror(errno);
        break;
    }
    return "";
  }
  // Setting the DNS-SD name advertises the printer (no-op without avahi).
  char szName[256] = "";
  papplPrinterGetDNSSDName(printer, szName, sizeof szName);
  // A DNS-SD name the printer already has is set again unchanged; the printer's own name serves
  // only when there is none.
  papplPrinterSetDNSSDName(printer, szName[0] != '\0' ? szName : request.printerName.c_str());
  char szPath[256] = "";
  papplPrinterGetPath(printer, nullptr, szPath, sizeof szPath);
  return szPath;
}

// Writes the page piece by piece to the client, so the response header must have gone out first.
// The request is empty on a first visit; after a failure it restores the name, host and driver,
// and the device if it is listed again.
void ShowForm(pappl_client_t* client, const AppContext& context, const AddRequest& request, const std::string& status,
              bool bDiscovery) {
  papplClientHTMLHeader(client, Text(client, "Add Printer"), 0);
  papplClientHTMLPrintf(client,
                        "    <div class=\"content\">\n"
                        "      <div class=\"row\">\n"
                        "        <div class=\"col-12\">\n"
                        "          <h1 class=\"title\">%s</h1>\n",
                        Text(client, "Add Printer"));
  // The status is still the lookup key here, so the messages set elsewhere must match PAPPL's
  // strings exactly to be translated.
  if (!status.empty())
    papplClientHTMLPrintf(client, "          <div class=\"banner\">%s</div>\n", Text(client, status.c_str()));
  if (!bDiscovery) {
    papplClientHTMLPuts(client,
                        "          <p id=\"discovery-off\">Network discovery is off: no avahi daemon ran on this "
                        "computer when the server started, so printers that announce themselves on the network "
                        "(DNS-SD) are not listed. "
                        "Choose \"Network Printer\" and enter the printer's host name or address.</p>\n");
  }
  papplClientHTMLStartForm(client, papplClientGetURI(client), false);
  papplClientHTMLPrintf(
      client,
      "          <table class=\"form\">\n"
      "            <tbody>\n"
      "              <tr><th><label for=\"printer_name\">%s:</label></th><td><input type=\"text\" "
      "name=\"printer_name\" placeholder=\"%s\" value=\"%s\" required></td></tr>\n"
      "              <tr><th><label for=\"device_uri\">%s:</label></th><td><select name=\"device_uri\" "
      "id=\"device_uri\"><option value=\"\">%s</option>",
      Text(client, "Name"), Text(client, "Name of printer"), request.printerName.c_str(), Text(client, "Device"),
      Text(client, "Select Device"));
  DeviceChoice choice{client, &request.deviceUri};
  // Runs while the select element is open, as ListDevice adds one option per device found. With
  // discovery off the DNS-SD bit is masked out, so that PAPPL does not browse without avahi.
  papplDeviceList(bDiscovery ? PAPPL_DEVTYPE_ALL : PAPPL_DEVTYPE_ALL & ~PAPPL_DEVTYPE_DNS_SD, ListDevice, &choice,
                  papplLogDevice, papplClientGetSystem(client));
  // "socket" is not marked as selected even after a failed attempt, so the host field starts
  // disabled to match. The script below enables it when that choice is made. Browsers do not send
  // disabled fields, so hostname reads as empty for other devices.
  papplClientHTMLPrintf(
      client,
      "<option value=\"socket\">%s</option></select></td></tr>\n"
      "              <tr><th><label for=\"hostname\">%s:</label></th><td><input type=\"text\" "
      "name=\"hostname\" id=\"hostname\" placeholder=\"%s\" value=\"%s\" disabled=\"disabled\"></td></tr>\n"
      "              <tr><th><label for=\"driver_name\">%s:</label></th><td><select name=\"driver_name\">"
      "<option value=\"\">%s</option>",
      Text(client, "Network Printer"), Text(client, "Hostname/IP Address"), Text(client, "IP address or hostname"),
      request.hostname.c_str(), Text(client, "Driver Name"), Text(client, "Select Driver"));
  for (const pappl_pr_driver_t& driver : context.drivers) {
    papplClientHTMLPrintf(client, "<option value=\"%s\"%s>%s</option>", driver.name,
                          request.driverName == driver.name ? " selected" : "", driver.description);
  }
  papplClientHTMLPrintf(client,
                        "</select></td></tr>\n"
                        "              <tr><th></th><td><input type=\"submit\" value=\"%s\"></td></tr>\n"
                        "            </tbody></table>\n"
                        "          </form>\n"
                        "          <script>document.forms['form']['device_uri'].onchange = function () {\n"
                        "  var network = this.value == 'socket';\n"
                        "  document.forms['form']['hostname'].disabled = !network;\n"
                        "  document.forms['form']['hostname'].required = network;\n"
                        "}</script>\n"
                        "        </div>\n"
                        "      </div>\n"
                        "    </div>\n",
                        Text(client, "Add Printer"));
  papplClientHTMLFooter(client);
}

// Authorization comes before the form is read, so a refused client can add nothing. A GET goes
// straight to the empty form; a POST either redirects to the new printer or falls through to the
// same form with a status.
bool ServePage(pappl_client_t* client, void* pContext) {
  const AppContext& context = *static_cast<const AppContext*>(pContext);
  if (!papplClientHTMLAuthorize(client)) return true;  // PAPPL has answered
  AddRequest request;
  std::string status;
  if (papplClientGetMethod(client) == HTTP_STATE_POST) {
    if (const char* pszStatus = ReadForm(client, request)) {
      status = pszStatus;
    } else {
      const std::string path = AddPrinter(papplClientGetSystem(client), request, status);
      // The redirect makes the browser fetch the printer's page with a new request, so reloading
      // that page does not submit the form again.
      if (!path.empty()) return papplClientRespondRedirect(client, HTTP_STATUS_FOUND, path.c_str());
    }
  }
  if (!papplClientRespond(client, HTTP_STATUS_OK, nullptr, "text/html", 0, 0)) return false;
  ShowForm(client, context, request, status, context.bNetworkDiscovery);
  return true;
}

}  // namespace

// pContext is kept as a bare pointer and cast to AppContext at each request, so it must be one and
// must outlive the serving of pages.
void AddPrinterPage(pappl_system_t* system, void* pContext) {
  papplSystemAddResourceCallback(system, "/addprinter", "text/html", ServePage, pContext);
}
