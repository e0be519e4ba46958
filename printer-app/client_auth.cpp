// Logins of network clients, checked by the application.
#include "client_auth.h"

#include <grp.h>
#include <pwd.h>
#include <security/pam_appl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app_context.h"
#include "request_guard.h"
#include "spool_space.h"

namespace {

struct Credentials {
  std::string user, password;
};

// PAM's questions answered: the user name when it asks openly, the
// password when it asks hidden.
int Converse(int nMessages, const pam_message** ppMessages, pam_response** ppResponses, void* pData) {
  const Credentials& credentials = *static_cast<const Credentials*>(pData);
  auto* pReplies = static_cast<pam_response*>(std::calloc(static_cast<size_t>(nMessages), sizeof(pam_response)));
  if (pReplies == nullptr) return PAM_BUF_ERR;
  for (int k = 0; k < nMessages; ++k) {
    switch (ppMessages[k]->msg_style) {
      case PAM_PROMPT_ECHO_ON:
        pReplies[k].resp = strdup(credentials.user.c_str());
        break;
      case PAM_PROMPT_ECHO_OFF:
        pReplies[k].resp = strdup(credentials.password.c_str());
        break;
      default:
        break;
    }
  }
  *ppResponses = pReplies;
  return PAM_SUCCESS;
}

// Whether PAM's service takes the user's password and account.
bool CheckLogin(pappl_client_t* client, const std::string& service, const Credentials& credentials) {
  const pam_conv conversation = {Converse, const_cast<Credentials*>(&credentials)};
  pam_handle_t* pHandle = nullptr;
  int nStatus = pam_start(service.c_str(), credentials.user.c_str(), &conversation, &pHandle);
  if (nStatus == PAM_SUCCESS) nStatus = pam_set_item(pHandle, PAM_RHOST, papplClientGetHostName(client));
  if (nStatus == PAM_SUCCESS) nStatus = pam_authenticate(pHandle, PAM_SILENT);
  if (nStatus == PAM_SUCCESS) nStatus = pam_acct_mgmt(pHandle, PAM_SILENT);
  if (nStatus != PAM_SUCCESS) {
    papplLogClient(client, PAPPL_LOGLEVEL_INFO, "Login of \"%s\" refused: %s", credentials.user.c_str(),
                   pam_strerror(pHandle, nStatus));
  }
  if (pHandle != nullptr) pam_end(pHandle, nStatus);
  return nStatus == PAM_SUCCESS;
}

// The user name and password of an HTTP Basic Authorization value.
bool ReadBasic(const char* pszAuthorization, Credentials& credentials) {
  if (std::strncmp(pszAuthorization, "Basic ", 6) != 0) return false;
  const char* pszCoded = pszAuthorization + 6;
  while (*pszCoded == ' ') ++pszCoded;
  std::vector<char> decoded(std::strlen(pszCoded) + 1);
  int nLength = static_cast<int>(decoded.size());
  httpDecode64_2(decoded.data(), &nLength, pszCoded);
  const std::string text(decoded.data(), static_cast<size_t>(nLength > 0 ? nLength : 0));
  const size_t nColon = text.find(':');
  if (nColon == std::string::npos || nColon == 0) return false;
  credentials.user = text.substr(0, nColon);
  credentials.password = text.substr(nColon + 1);
  return true;
}

}  // namespace

bool UserInGroup(const char* pszUser, gid_t groupId) {
  if (pszUser == nullptr || groupId == static_cast<gid_t>(-1)) return false;
  std::vector<char> buffer(16384);
  passwd entry;
  passwd* pEntry = nullptr;
  if (getpwnam_r(pszUser, &entry, buffer.data(), buffer.size(), &pEntry) != 0 || pEntry == nullptr) return false;
  if (pEntry->pw_gid == groupId) return true;
  std::vector<gid_t> groups(64);
  int nGroups = static_cast<int>(groups.size());
  while (getgrouplist(pszUser, pEntry->pw_gid, groups.data(), &nGroups) < 0) {
    // Too small: nGroups holds the number needed.
    groups.resize(static_cast<size_t>(nGroups) > groups.size() ? static_cast<size_t>(nGroups) : groups.size() * 2);
    nGroups = static_cast<int>(groups.size());
  }
  for (int k = 0; k < nGroups; ++k) {
    if (groups[static_cast<size_t>(k)] == groupId) return true;
  }
  return false;
}

namespace {

// The login the request carries, checked against the group when one is
// named.
http_status_t CheckLoginAndGroup(pappl_client_t* client, const AppContext& context, const char* pszGroup,
                                 gid_t groupId) {
  if (context.authService.empty()) return HTTP_STATUS_CONTINUE;

  const char* pszAuthorization = httpGetField(papplClientGetHTTP(client), HTTP_FIELD_AUTHORIZATION);
  if (pszAuthorization == nullptr || *pszAuthorization == '\0') return HTTP_STATUS_UNAUTHORIZED;
  Credentials credentials;
  if (!ReadBasic(pszAuthorization, credentials)) {
    papplLogClient(client, PAPPL_LOGLEVEL_ERROR, "Unsupported or bad Authorization header.");
    return HTTP_STATUS_BAD_REQUEST;
  }
  if (!CheckLogin(client, context.authService, credentials)) return HTTP_STATUS_UNAUTHORIZED;
  papplClientSetUsername(client, credentials.user.c_str());
  if (pszGroup == nullptr || *pszGroup == '\0') return HTTP_STATUS_CONTINUE;
  if (!UserInGroup(credentials.user.c_str(), groupId)) {
    papplLogClient(client, PAPPL_LOGLEVEL_INFO, "\"%s\" is not in group \"%s\".", credentials.user.c_str(), pszGroup);
    return HTTP_STATUS_FORBIDDEN;
  }
  papplLogClient(client, PAPPL_LOGLEVEL_INFO, "Authenticated as \"%s\" (group \"%s\").", credentials.user.c_str(),
                 pszGroup);
  return HTTP_STATUS_CONTINUE;
}

}  // namespace

http_status_t AuthorizeClient(pappl_client_t* client, const char* pszGroup, gid_t groupId, void* pContext) {
  const AppContext& context = *static_cast<const AppContext*>(pContext);
  GuardRequest(client, context);
  const http_status_t status = CheckLoginAndGroup(client, context, pszGroup, groupId);
  if (status != HTTP_STATUS_CONTINUE) return status;
  if (const http_status_t refusal = GuardSpoolSpace(client, context); refusal != HTTP_STATUS_CONTINUE) return refusal;
  return GuardSubmission(client);
}
