#!/usr/bin/env python3
"""A site on 127.0.0.1 for the command-line benchmark: robots.txt names one
sitemap index, which lists CHILDREN sitemaps of PER addresses each; every
other child is gzip-compressed (named .xml.gz, no content encoding). Prints
the port, then serves until killed."""
import gzip
import http.server
import sys


def urlset(child, per):
    parts = ['<?xml version="1.0" encoding="UTF-8"?>\n'
             '<urlset xmlns="http://www.sitemaps.org/schemas/sitemap/0.9">\n']
    for i in range(per):
        parts.append(f'<url><loc>https://www.example.com/section-{child}/page-{i}.html</loc>'
                     f'<lastmod>2024-05-01</lastmod><priority>0.5</priority></url>\n')
    parts.append('</urlset>\n')
    return ''.join(parts).encode()


def main():
    children, per = int(sys.argv[1]), int(sys.argv[2])
    documents = {}
    names = []
    for child in range(children):
        body = urlset(child, per)
        name = f'/sitemap-{child}.xml' + ('.gz' if child % 2 else '')
        documents[name] = gzip.compress(body, 6) if child % 2 else body
        names.append(name)
    server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), None)
    port = server.server_address[1]
    base = f'http://127.0.0.1:{port}'
    documents['/sitemap_index.xml'] = (
        '<?xml version="1.0" encoding="UTF-8"?>\n'
        '<sitemapindex xmlns="http://www.sitemaps.org/schemas/sitemap/0.9">\n' +
        ''.join(f'<sitemap><loc>{base}{n}</loc></sitemap>\n' for n in names) +
        '</sitemapindex>\n').encode()
    documents['/robots.txt'] = f'User-agent: *\nSitemap: {base}/sitemap_index.xml\n'.encode()

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            body = documents.get(self.path)
            if body is None:
                self.send_error(404)
                return
            self.send_response(200)
            self.send_header('Content-Type', 'application/xml')
            self.send_header('Content-Length', str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *args):
            pass

    server.RequestHandlerClass = Handler
    print(port, flush=True)
    server.serve_forever()


main()
