// Refusing a request when it is submitted, with IPP's own answer.
//
// PAPPL 1.3.1 runs no code of the application between reading a Print-Job,
// Create-Job, Validate-Job or Send-Document request and acting on it,
// except its authentication callback (request_guard.h), whose answers are
// HTTP statuses only; the operation callback is called for operations
// PAPPL does not handle itself (so for none of these), in every release up
// to 1.4.11.  A job the application cannot print would be accepted and
// aborted later.  To refuse it at once, the authentication callback answers
// the request itself: it reads the rest of the request (the document) away,
// sends the IPP response with the status, the message and the refused
// attribute in the unsupported group, tells the client that the connection
// closes, and shuts the connection's sending side; then it returns an HTTP
// error so that PAPPL makes no job.  PAPPL's own answer to that error finds
// the connection shut and goes nowhere; PAPPL then closes the connection.
#pragma once

#include <pappl/pappl.h>

#include <string>

// Answers the client's current request as above: status, message as
// status-message, and a copy of pAttr (when not nullptr) in the
// unsupported group.  Returns the HTTP status the authentication callback
// returns to stop PAPPL.
http_status_t AnswerWithRefusal(pappl_client_t* client, ipp_status_t status, const std::string& message,
                                ipp_attribute_t* pAttr);

// Refuses the document of the client's Print-Job or Send-Document request
// as AnswerWithRefusal does, after logging the reason; the job that waits
// for a refused Send-Document is cancelled with it.
http_status_t RefuseDocument(pappl_client_t* client, ipp_t* pRequest, ipp_status_t status, const std::string& reason,
                             ipp_attribute_t* pAttr);
