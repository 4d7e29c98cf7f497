#pragma once

#include "accounts.h"
#include "catalogue.h"
#include "library.h"
#include "requests.h"
#include "test_control.h"

#include <httplib.h>

namespace corvane::server {

// The HTTP interface that the client talks to, plus /__test/ when a TestControl is given.
class HttpApi {
public:
    HttpApi(Accounts& accounts, Library& library, Catalogue& catalogue, MailRequests& mails, const ServerInfo& info,
            TestControl* testControl)
        : accounts_(accounts), library_(library), catalogue_(catalogue), mails_(mails), info_(info), test_(testControl)
    {
    }

    void install(httplib::Server& server);

private:
    void installAccountRoutes(httplib::Server& server);
    void installLibraryRoutes(httplib::Server& server);
    void installCatalogueRoutes(httplib::Server& server);
    void installTestRoutes(httplib::Server& server);
    void sendSongFile(const httplib::Request& req, httplib::Response& res);

    // The user of the request's bearer token; 401 without a valid one.
    User authenticated(const httplib::Request& req);
    // As authenticated(), and the user in the path (the first match) must be that user: 403 otherwise.
    User pathOwner(const httplib::Request& req);

    Accounts& accounts_;
    Library& library_;
    Catalogue& catalogue_;
    MailRequests& mails_;
    const ServerInfo& info_;
    TestControl* test_;
};

} // namespace corvane::server
