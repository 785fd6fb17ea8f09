-- The sample database of the demonstration's embedded server: a small book
-- shop, with something for every dialog of the demonstration to show.
--
--   stores, titles, sales    tables with unique indexes; sales, the first
--                            table in name order (the one the bulk copy
--                            dialog selects), holds a few thousand rows
--   sales_copy               an empty twin of sales, a target for a copy in
--   titles_price_log         a table without an index, filled by the trigger
--   title_sales              a view
--   sales_of_title           a procedure
--   titles_price_change      a trigger on titles
--   qty_default, qty_rule    a default and a rule bound to the quantity columns
--   money_code               a user type made with sp_addtype
--   clerks                   a group
--
-- The rows are made here, from a table of numbers, so that this file stays
-- small. It is run once, on a new database, by the demonstration's launcher.

exec sp_addtype money_code, 'char(6)', 'not null'
exec sp_addgroup clerks
go

create table stores (
  stor_id    char(4)     not null,
  stor_name  varchar(40) not null,
  city       varchar(20) null,
  opened     datetime    not null
)
create unique index stores_id on stores (stor_id)
go

create table titles (
  title_id   char(6)      not null,
  title      varchar(80)  not null,
  type       varchar(12)  not null,
  price      money        null,
  pages      smallint     null,
  pubdate    datetime     not null
)
create unique index titles_id on titles (title_id)
go

create table sales (
  stor_id    char(4)     not null,
  ord_num    int         not null,
  title_id   char(6)     not null,
  ord_date   datetime    not null,
  qty        smallint    not null,
  payterms   varchar(12) null
)
create unique index sales_key on sales (stor_id, ord_num, title_id)
create index sales_title on sales (title_id)
go

create table sales_copy (
  stor_id    char(4)     not null,
  ord_num    int         not null,
  title_id   char(6)     not null,
  ord_date   datetime    not null,
  qty        smallint    not null,
  payterms   varchar(12) null
)
create unique index sales_copy_key on sales_copy (stor_id, ord_num, title_id)
go

create table titles_price_log (
  title_id   char(6)  not null,
  old_price  money    null,
  new_price  money    null,
  changed    datetime not null
)
go

create default qty_default as 1
go
create rule qty_rule as @qty between 1 and 1000
go
exec sp_bindefault qty_default, 'sales.qty'
exec sp_bindrule qty_rule, 'sales.qty'
exec sp_bindefault qty_default, 'sales_copy.qty'
exec sp_bindrule qty_rule, 'sales_copy.qty'
go

create view title_sales as
select t.title_id, t.title, t.price, total_qty = sum(s.qty), orders = count(*)
from titles t, sales s
where s.title_id = t.title_id
group by t.title_id, t.title, t.price
go

create procedure sales_of_title @title_id char(6) as
select s.stor_id, st.stor_name, s.ord_num, s.ord_date, s.qty
from sales s, stores st
where s.title_id = @title_id and st.stor_id = s.stor_id
order by s.ord_date
return 0
go

create trigger titles_price_change on titles for update as
insert titles_price_log (title_id, old_price, new_price, changed)
select d.title_id, d.price, i.price, getdate()
from deleted d, inserted i
where d.title_id = i.title_id and isnull(d.price, -1) <> isnull(i.price, -1)
go

-- The numbers 1 to 8192, doubled thirteen times, to make rows from.
create table #numbers (n int not null)
insert #numbers values (1)
declare @count int
select @count = 1
while @count < 8192
begin
  insert #numbers select n + @count from #numbers
  select @count = @count * 2
end

-- Twelve stores in six towns.
insert stores (stor_id, stor_name, city, opened)
select convert(char(4), 7000 + n),
       'Book Shop ' + convert(varchar(4), n),
       case n % 6 when 0 then 'Ashford' when 1 then 'Brampton' when 2 then 'Carlow'
                  when 3 then 'Dunmore' when 4 then 'Easton' else 'Fairview' end,
       dateadd(day, n * 97, '1990-01-01')
from #numbers where n <= 12

-- Two hundred titles of five kinds; a few without a price or a page count.
insert titles (title_id, title, type, price, pages, pubdate)
select 'BK' + right('0000' + convert(varchar(4), n), 4),
       'Volume ' + convert(varchar(4), n) + ' of the ' +
         case n % 5 when 0 then 'business' when 1 then 'cooking' when 2 then 'history'
                    when 3 then 'poetry' else 'science' end + ' series',
       case n % 5 when 0 then 'business' when 1 then 'cooking' when 2 then 'history'
                  when 3 then 'poetry' else 'science' end,
       case when n % 17 = 0 then null else convert(money, 5 + (n * 37) % 45) + 0.99 end,
       case when n % 23 = 0 then null else 80 + (n * 53) % 600 end,
       dateadd(day, n * 11, '1995-06-01')
from #numbers where n <= 200

-- Six thousand sales, spread over the stores and the titles.
insert sales (stor_id, ord_num, title_id, ord_date, qty, payterms)
select convert(char(4), 7001 + n % 12),
       n,
       'BK' + right('0000' + convert(varchar(4), 1 + (n * 7) % 200), 4),
       dateadd(minute, n * 131, '2024-01-01'),
       1 + (n * 13) % 40,
       case n % 4 when 0 then 'Net 30' when 1 then 'Net 60' when 2 then 'On invoice' else null end
from #numbers where n <= 6000

drop table #numbers
go
